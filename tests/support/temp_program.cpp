#include "tests/support/temp_program.h"

#include "platform/files/app_files.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <ftw.h>

TempProgramFolder::TempProgramFolder(const QString& name) : name_(name) {
    SetExeNameForTesting(exe());
}

namespace {

int removeEntry(const char* path, const struct stat*, int, FTW*) {
    ::remove(path);
    return 0;
}

} // namespace

TempProgramFolder::~TempProgramFolder() {
    SetExeNameForTesting(QString());
    // By the names' bytes: Qt's removal cannot reach a name that is not UTF-8.
    ::nftw(QFile::encodeName(dir_.path()).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

QString TempProgramFolder::iniPath() const {
    return SettingsFileName();
}

void TempProgramFolder::write(const QString& file, const QByteArray& bytes) const {
    QFile f(file.startsWith(QLatin1Char('/')) ? file : path(file));
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QByteArray TempProgramFolder::read(const QString& file) const {
    QFile f(file.startsWith(QLatin1Char('/')) ? file : path(file));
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
    std::sort(found.begin(), found.end());
    return found;
}

void TempProgramFolder::makeUnwritable() {
    write(QStringLiteral("not-a-folder"), "x");
    SetExeNameForTesting(path(QStringLiteral("not-a-folder/") + name_));
}
