#pragma once
// The program file and the files beside it. Tests place the program in a
// temp folder through SetExeNameForTesting, so that its settings, history and
// help files are their own.

#include <QString>

// Full path of the program file.
QString ExeName();

// Replaces the program file's path; an empty text restores the real one.
void SetExeNameForTesting(const QString& path);

// The path with its extension (from the last "." of the file name) replaced
// by ext; a name without an extension gets ext appended.
QString ChangeFileExt(const QString& path, const QString& ext);

// The folder part of a path, with its trailing separator; empty when none.
QString ExtractFilePath(const QString& path);

// True for an existing file (not a folder).
bool FileExists(const QString& path);
