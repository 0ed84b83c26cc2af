/*
 * Builds a throwaway folder tree for a test and resolves the file names the test uses against its
 * program folder. One constructor points this process's own program name into the tree, the other
 * copies a built program there; both make the folders first and leave the outcome in ok_. The
 * destructor takes the name back, then deletes the tree unless keep() was called.
 */
#include "tests/support/temp_program.h"

#include "platform/files/app_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <ftw.h>

TempProgramFolder::TempProgramFolder(const QString& name) : name_(name), ownsExeName_(true) {
    ok_ = makeFolders();
    SetExeNameForTesting(exe());
}

TempProgramFolder::TempProgramFolder(const Copy& files)
    : name_(QFileInfo(files.program).fileName()) {
    // Each step needs the one before: the copies go into the program folder that makeFolders
    // creates.
    ok_ = makeFolders() && QFile::copy(files.program, exe()) &&
          QFile::copy(files.help, path(QFileInfo(files.help).fileName()));
}

bool TempProgramFolder::makeFolders() {
    dir_.setAutoRemove(false); // by the names' bytes, below
    const QDir root(dir_.path());
    if (!dir_.isValid() || !root.mkdir("program") || !root.mkdir("home") || !root.mkdir("run") ||
        !root.mkdir("aside"))
        return false;
    // As the system makes a user's runtime folder: the user's alone.
    return QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

namespace {

// FTW_DEPTH hands over a folder after its contents, so remove finds it empty; FTW_PHYS reports
// links themselves instead of following them.
int removeEntry(const char* path, const struct stat*, int, FTW*) {
    ::remove(path);
    // Anything but 0 would stop the walk, so one entry that cannot be removed does not keep the
    // rest.
    return 0;
}

} // namespace

TempProgramFolder::~TempProgramFolder() {
    if (ownsExeName_) SetExeNameForTesting(QString());
    // By the names' bytes: Qt's removal cannot reach a name that is not UTF-8.
    if (!keep_ && dir_.isValid())
        ::nftw(QFile::encodeName(dir_.path()).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

QString TempProgramFolder::path(const QString& file) const {
    return file.startsWith(QLatin1Char('/')) ? file : folder() + file;
}

QString TempProgramFolder::iniPath() const {
    // A copied program runs as another process, so its settings name is worked out here: "a.b.exe"
    // gives "a.b.ini".
    return ownsExeName_ ? SettingsFileName()
                        : path(QFileInfo(name_).completeBaseName() + QStringLiteral(".ini"));
}

bool TempProgramFolder::exists(const QString& file) const {
    return QFileInfo::exists(path(file));
}

bool TempProgramFolder::write(const QString& file, const QByteArray& bytes) const {
    QFile f(path(file));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray TempProgramFolder::read(const QString& file) const {
    QFile f(path(file));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<QByteArray> TempProgramFolder::names(const QString& folder) const {
    QList<QByteArray> found;
    DIR* dir = ::opendir(QFile::encodeName(path(folder)).constData());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            found.append(QByteArray(entry->d_name));
    ::closedir(dir);
    // readdir promises no order, and tests compare whole lists.
    std::sort(found.begin(), found.end());
    return found;
}

void TempProgramFolder::makeUnwritable() {
    write(QStringLiteral("not-a-folder"), "x");
    // Only the program name moves: path(), read() and exists() still refer to the real program
    // folder.
    SetExeNameForTesting(path(QStringLiteral("not-a-folder/") + name_));
}
