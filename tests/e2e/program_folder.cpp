/*
 * Builds a temporary directory with separate places for the program, its home, its runtime files
 * and the test's own files. The constructor copies the program and its help file in, and ok_ tells
 * whether both arrived. The other methods turn names into paths there, and exists(), read() and
 * write() work on the program's folder.
 */
#include "tests/e2e/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ProgramFolder::ProgramFolder() : root_(QDir::tempPath() + QStringLiteral("/varnolt-e2e-XXXXXX")) {
    if (!root_.isValid()) return;
    QDir root(root_.path());
    if (!root.mkdir("program") || !root.mkdir("home") || !root.mkdir("run") || !root.mkdir("aside"))
        return;
    // The XDG specification wants a runtime directory open to its owner alone.
    QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString program = QStringLiteral(VARNOLT_PROGRAM);
    const QString help = QStringLiteral(VARNOLT_HELP_FILE);
    ok_ = QFile::copy(program, path(QFileInfo(program).fileName())) &&
          QFile::copy(help, path(QFileInfo(help).fileName()));
}

QString ProgramFolder::program() const {
    return path(QFileInfo(QStringLiteral(VARNOLT_PROGRAM)).fileName());
}

QString ProgramFolder::path(const QString& name) const {
    return root_.path() + QStringLiteral("/program/") + name;
}

QString ProgramFolder::aside(const QString& name) const {
    return root_.path() + QStringLiteral("/aside/") + name;
}

QString ProgramFolder::home() const {
    return root_.path() + QStringLiteral("/home");
}

QString ProgramFolder::runtime() const {
    return root_.path() + QStringLiteral("/run");
}

bool ProgramFolder::exists(const QString& name) const {
    return QFileInfo::exists(path(name));
}

QByteArray ProgramFolder::read(const QString& name) const {
    QFile f(path(name));
    // A missing file reads as empty too; exists() tells them apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ProgramFolder::write(const QString& name, const QByteArray& bytes) const {
    QFile f(path(name));
    // Replaces old contents; a partial write counts as failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
