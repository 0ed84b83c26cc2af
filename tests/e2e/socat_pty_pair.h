#pragma once
// Two pseudo-terminals joined by socat: the program opens one as its serial
// port (named in its settings file's "[Ports]" section), the test holds the
// other as the device at the far end of the line.

#include <QByteArray>
#include <QProcess>
#include <QString>

class SocatPtyPair {
public:
    explicit SocatPtyPair(const QString& folder); // the two links are made in it
    ~SocatPtyPair();
    SocatPtyPair(const SocatPtyPair&) = delete;
    SocatPtyPair& operator=(const SocatPtyPair&) = delete;

    bool ok() const { return fd_ >= 0; }
    QString error() const { return error_; }
    QString programSide() const { return programSide_; }

    bool send(const QByteArray& bytes);
    // Everything that came from the program so far.
    const QByteArray& received();
    bool waitReceived(const QByteArray& expected, int timeoutMs = 30000);

private:
    QProcess socat_;
    QString programSide_;
    int fd_ = -1;
    QByteArray received_;
    QString error_;
};
