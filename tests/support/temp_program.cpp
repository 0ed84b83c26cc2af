#include "tests/support/temp_program.h"

#include "platform/app_files.h"

#include <QFile>

TempProgramFolder::TempProgramFolder(const QString& name) : name_(name) {
    SetExeNameForTesting(exe());
}

TempProgramFolder::~TempProgramFolder() {
    SetExeNameForTesting(QString());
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

void TempProgramFolder::makeUnwritable() {
    write(QStringLiteral("not-a-folder"), "x");
    SetExeNameForTesting(path(QStringLiteral("not-a-folder/") + name_));
}
