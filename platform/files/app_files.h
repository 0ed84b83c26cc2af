#pragma once
// The program file and the files beside it. Tests place the program in a
// temp folder through SetExeNameForTesting, so that its settings, history and
// help files are their own.

#include <QString>

// Full path of the program file, as it was started: a link to the program
// counts as the program, so a folder of links is a program folder of its own
// (an installed copy runs from such a folder in the user's home).
QString ExeName();

// Takes the program's path from its first argument when that names a path
// (holds a "/"); otherwise the program file itself is used.
void SetExeNameFromLaunch(const char* argv0);

// The settings file: the program file's path with the extension ".ini".
QString SettingsFileName();

// Replaces the program file's path; an empty text restores the real one.
void SetExeNameForTesting(const QString& path);

// The path with its extension (from the last "." of the file name) replaced
// by ext; a name without an extension gets ext appended.
QString ChangeFileExt(const QString& path, const QString& ext);

// The folder part of a path, with its trailing separator; empty when none.
QString ExtractFilePath(const QString& path);

// True for an existing file (not a folder).
bool FileExists(const QString& path);
