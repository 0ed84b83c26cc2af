#pragma once
// A pseudo-terminal pair standing in for a device on a serial line. The test
// talks on the master side; the slave side is the program's COMn, entered in
// section "[Ports]" of the settings file of the program folder in use (a
// TempProgramFolder); the ports' lock files go into that folder too. Closing
// the master is an unplugged USB adapter. The benchmarks use it too.

#include <QByteArray>
#include <QString>
#include <cstdint>

class PtyPair {
public:
    // Maps COM<port> to the new pair's slave side.
    explicit PtyPair(int port = 1);
    // A pair that no settings file names and that leaves the lock folder
    // alone: for a program run as a process of its own, whose settings name
    // the slave side.
    struct Unmapped {};
    explicit PtyPair(Unmapped);
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const QByteArray& slavePath() const { return slavePath_; }
    // The slave side as the fixture holds it open (its settings are the port's).
    int slaveFd() const { return slave_; }
    // The master side, non-blocking: the device's end, for a peer program
    // that talks on it or a writer that waits on it itself; -1 once unplugged.
    int masterFd() const { return master_; }

    // The output rate the line is set to, as the kernel keeps it (0 when it
    // cannot be read).
    uint32_t lineRate() const;

    // Writes all of bytes on the master side, as the device sending them.
    void send(const QByteArray& bytes);
    // One write on the master side that does not wait: how much went in (0
    // while the line is full). For a writer of its own thread.
    qsizetype sendNow(const QByteArray& bytes);
    // What the program sent: reads until count bytes came or timeoutMs passed.
    QByteArray receive(int count, int timeoutMs = 5000);
    // What the program sent and is there now.
    QByteArray receiveNow();
    // At most count bytes of what is there now: a device that reads slowly.
    QByteArray receiveAtMost(int count);

    // The device goes away: the master side is closed.
    void unplug();

    // Another program takes the port for its own use (and lets it go).
    bool hold();
    void release();
    // True when the port can be taken for exclusive use now.
    bool isFree();

    // Another program opens the port as a plain file (no lock file, no
    // flock) and keeps it open until closeElsewhere: its process id, or 0
    // when it did not get that far.
    int openElsewhere();
    void closeElsewhere();

private:
    bool mapped_ = false;
    int master_ = -1;
    int slave_ = -1;
    int holder_ = -1;
    QByteArray slavePath_;
    int elsewhere_ = 0; // the other program's process id
};

// The id of a process that has already ended: a lock file naming it is stale.
int EndedProcessId();
