#pragma once
// The files a main window keeps between runs: its settings and its history.
// The program's first window keeps the program's own (varnolt.ini and
// History.txt beside the program file); every further window keeps a
// profile of its own, a folder under "profiles" beside the program:
// profiles/<name>/varnolt.ini and profiles/<name>/History.txt. The devices'
// map ([Ports]) and their line choices ([Serial]) stay in the program's
// settings file whatever the window: they describe the machine.

#include <QString>
#include <QStringList>

struct TWindowFiles {
    QString profile;  // empty for the program's own files
    QString settings; // the INI file
    QString history;  // the history file
};

// varnolt.ini and History.txt beside the program file.
TWindowFiles ProgramWindowFiles();

// The folder that holds the profiles, with its trailing "/".
QString ProfilesFolder();

// The files of the profile Name (its folder need not exist yet).
TWindowFiles ProfileWindowFiles(const QString& Name);

// A name as the user or a link gives it, made fit for a folder name: what
// is not a letter, a digit, "-", "_" or "." becomes "_", at most 64
// characters, never "." or ".."; empty when nothing of it is left.
QString ProfileName(const QString& Given);

// The profiles that have a folder, by name.
QStringList ExistingProfiles();

// Creates the profile's folder (and the profiles folder); false when it
// cannot be made.
bool MakeProfileFolder(const QString& Name);

// Moves a profile's folder to a new name; false when the new name is taken
// or the move fails. A profile without a folder yet moves trivially.
bool RenameProfileFolder(const QString& From, const QString& To);
