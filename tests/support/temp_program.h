#pragma once
// A program folder of the test's own: the program file's path points into a
// fresh temp folder, so settings, history and help files are the test's.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TempProgramFolder {
public:
    // The program file is "<folder>/<name>"; it need not exist.
    explicit TempProgramFolder(const QString& name = QStringLiteral("varnolt"));
    ~TempProgramFolder();

    QString folder() const { return dir_.path() + QLatin1Char('/'); }
    QString path(const QString& file) const { return folder() + file; }
    QString exe() const { return path(name_); }
    QString iniPath() const;

    void write(const QString& file, const QByteArray& bytes) const;
    QByteArray read(const QString& file) const;
    // The names in a folder of it, by their bytes (Qt's listing leaves out a
    // name that is not UTF-8), sorted.
    QList<QByteArray> names(const QString& folder = QString()) const;

    // From here on, the program's folder is one that nothing can be written
    // into, root included: its path runs through a regular file.
    void makeUnwritable();

private:
    QTemporaryDir dir_;
    QString name_;
};
