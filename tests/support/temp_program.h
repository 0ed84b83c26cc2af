#pragma once
// A program folder of the test's own, in a fresh temp folder laid out as a
// user's machine has it: program/ (the program's folder), home/ and run/
// (the user's home and runtime folders), aside/ (anything else). Either this
// process's program file points into it, so that the settings, history and
// help files are the test's, or a built program and its help file are
// copied into it, to be run as a process of its own (the end-to-end tests,
// the flood benchmark). Everything is removed at the end, by the names'
// bytes, unless kept.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

class TempProgramFolder {
public:
    // This process's program file is "<folder>/<name>"; it need not exist.
    explicit TempProgramFolder(const QString& name = QStringLiteral("varnolt"));
    // Copies of a program and its help file; ok() tells whether they were made.
    struct Copy {
        QString program;
        QString help;
    };
    explicit TempProgramFolder(const Copy& files);
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    bool ok() const { return ok_; }
    QString folder() const { return root() + QStringLiteral("/program/"); }
    // A file of the program's folder; an absolute path stays as it is.
    QString path(const QString& file) const;
    QString exe() const { return path(name_); }
    QString iniPath() const;
    QString aside(const QString& file) const { return root() + QStringLiteral("/aside/") + file; }
    QString home() const { return root() + QStringLiteral("/home"); }
    QString runtime() const { return root() + QStringLiteral("/run"); }
    QString root() const { return dir_.path(); }

    bool exists(const QString& file) const;
    bool write(const QString& file, const QByteArray& bytes) const;
    QByteArray read(const QString& file) const; // empty when missing
    // The names in a folder of it, by their bytes (Qt's listing leaves out a
    // name that is not UTF-8), sorted.
    QList<QByteArray> names(const QString& folder = QString()) const;

    // From here on, the program's folder is one that nothing can be written
    // into, root included: its path runs through a regular file.
    void makeUnwritable();
    // Leaves everything in place after the test, for a look at a failure.
    void keep() { keep_ = true; }

private:
    bool makeFolders();

    QTemporaryDir dir_;
    QString name_;
    bool ownsExeName_ = false; // this process's program file points here
    bool ok_ = false;
    bool keep_ = false;
};
