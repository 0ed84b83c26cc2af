#pragma once
// A program on the far side of a link, such as lrzsz's sx, rx, sb and rb:
// its standard input and output are one descriptor (a pty's master side),
// it runs in a folder of the test's own, and it is killed at the latest when
// the fixture goes. The event loop runs while a test waits for it, so the
// program under test answers meanwhile.

#include <QString>
#include <QStringList>

class PeerProcess {
public:
    // Starts Program with Arguments, Fd as its input and output, in Folder;
    // its error output goes to Folder/peer.log.
    PeerProcess(int Fd, const QString& Folder, const QString& Program,
                const QStringList& Arguments);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits up to TimeoutMs, the event loop running; true once it has ended.
    bool waitForEnd(int TimeoutMs);
    bool ended();
    // Its exit code, or -1 when it did not exit by itself.
    int exitCode() const { return exit_; }
    void kill();
    // What it wrote to its error output.
    QByteArray log() const;

private:
    void restore();

    int pid_ = -1;
    int fd_ = -1;
    int flags_ = -1;
    int exit_ = -1;
    QString folder_;
};
