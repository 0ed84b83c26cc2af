/*
 * Plays a serial device through a pseudo-terminal whose master side is non-blocking: writes and
 * reads go as far as they can, and the waiting variants poll between attempts. Unplugging sets the
 * master descriptor to -1, which the transfer methods check before they touch it. Other users of
 * the port are imitated in two ways, by an exclusive flock on a second descriptor in this process
 * and by a child process that merely keeps the slave open. The destructor ends both before it
 * closes the pair.
 */
#include "tests/support/pty_pair.h"

#include "platform/comm/claim.h"
#include "platform/files/app_files.h"
#include "platform/files/profile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// The delegated constructor runs first, so slavePath_ is known when the mapping is written.
PtyPair::PtyPair(int port) : PtyPair(Unmapped{}) {
    mapped_ = true;
    TIniFile(SettingsFileName()).WriteString("Ports", "COM" + QByteArray::number(port), slavePath_);
    // Lock files beside the settings: a test that dies leaves none in
    // /var/lock for the ptys that others get later.
    comm::setLockFolder(QFileInfo(SettingsFileName()).path());
}

PtyPair::PtyPair(Unmapped) {
    char name[128] = {};
    // The slave descriptor stays open for the object's lifetime, so the master does not get a
    // hangup when the program closes its own.
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    slavePath_ = name;
    // Raw from the start, so nothing the test sends is echoed back before
    // the program opens the port.
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Close-on-exec keeps copies out of programs started later; a copy of the master there would
    // keep the line alive after unplug().
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
    if (mapped_) comm::setLockFolder(QString());
    closeElsewhere();
    release();
    unplug();
    if (slave_ >= 0) ::close(slave_);
}

void PtyPair::send(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size() && master_ >= 0) {
        const ssize_t r = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (r > 0) {
            // A write may take only part of the bytes, so the next one continues from here.
            done += r;
        } else if (r < 0 && errno == EAGAIN) {
            // The line is full: wait up to 100 ms for the reader to make room, then try again.
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (!(r < 0 && errno == EINTR)) {
            throw std::runtime_error("writing to the pty failed");
        }
    }
}

qsizetype PtyPair::sendNow(const QByteArray& bytes) {
    const ssize_t r = master_ < 0 ? -1 : ::write(master_, bytes.constData(), size_t(bytes.size()));
    return r > 0 ? r : 0;
}

QByteArray PtyPair::receive(int count, int timeoutMs) {
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < count && master_ >= 0) {
        got += receiveNow();
        if (got.size() >= count) break;
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0) break;
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, int(std::min<qint64>(left, 50)));
    }
    return got;
}

QByteArray PtyPair::receiveNow() {
    QByteArray got;
    char buffer[4096];
    ssize_t r;
    // Ends on 0 or on an error; with nothing left to read, the non-blocking master answers -1 at
    // once.
    while (master_ >= 0 && (r = ::read(master_, buffer, sizeof buffer)) > 0)
        got.append(buffer, r);
    return got;
}

QByteArray PtyPair::receiveAtMost(int count) {
    QByteArray got(count, '\0');
    const ssize_t r = master_ >= 0 ? ::read(master_, got.data(), size_t(count)) : -1;
    got.truncate(r > 0 ? qsizetype(r) : 0);
    return got;
}

void PtyPair::unplug() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

bool PtyPair::hold() {
    // An earlier hold has to go first: flock belongs to the opened file, so the old descriptor
    // would block the new one even within this process.
    release();
    holder_ = ::open(slavePath_.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (holder_ < 0) return false;
    if (flock(holder_, LOCK_EX | LOCK_NB) != 0) {
        release();
        return false;
    }
    return true;
}

void PtyPair::release() {
    if (holder_ >= 0) ::close(holder_);
    holder_ = -1;
}

bool PtyPair::isFree() {
    const int fd = ::open(slavePath_.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Only a trial: closing the descriptor drops the lock again. While hold() is in force this
    // fails and the port counts as taken.
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

int PtyPair::openElsewhere() {
    closeElsewhere();
    // A plain fork and exec: the sanitizers follow a fork, not the vfork
    // that a process launcher may use.
    const pid_t pid = ::fork();
    if (pid < 0) return 0;
    if (pid == 0) {
        const int fd = ::open(slavePath_.constData(), O_RDWR | O_NOCTTY);
        if (fd < 0 || ::dup2(fd, 0) < 0) ::_exit(127);
        ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    elsewhere_ = pid;
    // Open once the child has become sleep with the port as its input.
    const QString input = QStringLiteral("/proc/%1/fd/0").arg(pid);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        // Both checks are needed: the link shows that the port is the child's input, and the name
        // changes to sleep only with the exec, which also closes the close-on-exec descriptors
        // inherited from the fork.
        if (QFile::symLinkTarget(input) == QString::fromLocal8Bit(slavePath_) &&
            comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sleep")
            return pid;
        QThread::msleep(5);
    }
    return 0;
}

void PtyPair::closeElsewhere() {
    // Also guards the kill below, since a process id of 0 would signal this process's whole group.
    if (elsewhere_ <= 0) return;
    ::kill(elsewhere_, SIGKILL);
    ::waitpid(elsewhere_, nullptr, 0);
    elsewhere_ = 0;
}

int EndedProcessId() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    // Reaping the child removes its process entry; until then the id would still exist as a
    // zombie.
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return int(pid);
}
