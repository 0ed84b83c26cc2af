#pragma once
// A fresh folder holding a copy of the built program and its help file, as a
// user unpacks it, plus a home and a runtime folder of its own beside it so
// that nothing of the machine's user leaks in or out.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class ProgramFolder {
public:
    ProgramFolder(); // copies the program and its help file; ok() tells
    bool ok() const { return ok_; }

    QString program() const;                  // the program file
    QString path(const QString& name) const;  // a file beside the program
    QString aside(const QString& name) const; // a file outside the program's folder
    QString home() const;
    QString runtime() const;

    bool exists(const QString& name) const;
    QByteArray read(const QString& name) const; // empty when missing
    bool write(const QString& name, const QByteArray& bytes) const;

    // Leaves everything in place after the test, for a look at a failure.
    void keep() { root_.setAutoRemove(false); }
    QString root() const { return root_.path(); }

private:
    QTemporaryDir root_;
    bool ok_ = false;
};
