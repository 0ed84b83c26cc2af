#include "tests/support/peer_process.h"

#include "tests/support/loopback_peer.h"

#include <QFile>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

PeerProcess::PeerProcess(int Fd, const QString& Folder, const QString& Program,
                         const QStringList& Arguments)
    : folder_(Folder) {
    std::vector<QByteArray> args{QFile::encodeName(Program)};
    for (const QString& a : Arguments)
        args.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(Folder);
    const QByteArray log = QFile::encodeName(Folder + QStringLiteral("/peer.log"));
    // The peer reads waiting, as on a terminal: the descriptor's flags are
    // shared with the fixture, which gets its own back when the peer ends.
    fd_ = Fd;
    flags_ = ::fcntl(Fd, F_GETFL);
    // A plain fork and exec: the sanitizers follow a fork.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::fcntl(Fd, F_SETFL, flags_ & ~O_NONBLOCK);
        const int err = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (::chdir(dir.constData()) != 0 || ::dup2(Fd, 0) < 0 || ::dup2(Fd, 1) < 0) ::_exit(126);
        if (err >= 0) ::dup2(err, 2);
        ::setsid();
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    pid_ = pid;
}

PeerProcess::~PeerProcess() {
    kill();
}

bool PeerProcess::ended() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    restore();
    return true;
}

bool PeerProcess::waitForEnd(int TimeoutMs) {
    return WaitUntil([this] { return ended(); }, TimeoutMs);
}

void PeerProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL); // and what it started (socat's lrzsz)
    ::kill(pid_, SIGKILL);  // before it had a group of its own
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    restore();
}

void PeerProcess::restore() {
    if (flags_ >= 0) ::fcntl(fd_, F_SETFL, flags_);
    flags_ = -1;
}

QByteArray PeerProcess::log() const {
    QFile f(folder_ + QStringLiteral("/peer.log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
