/*
 * Gives a test something to connect to over TCP: an external program spawned into a process group
 * of its own, or a thread that plays a server by script. A spawned server gets its port number at
 * construction and its command line from the derived class's command(), and counts as started once
 * the kernel's socket tables list that port as listening. The scripted server shares its two
 * buffers with the test under one mutex, and an eventfd wakes its poll when the test has something
 * for it.
 */
#include "tests/support/serial_servers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Every program a test starts ends by itself at the latest after this.
const char* const TimeLimitSeconds = "300";

// Compares only the end of the local address, which the kernel prints as hex address, colon and
// four upper-case hex digits: port 8080 is looked for as ":1F90". A table that cannot be opened
// counts as having no listener.
bool listedAsListening(const char* table, uint16_t port) {
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray suffix = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : file.readAll().split('\n')) {
        // simplified() folds the padding between columns into single blanks, so the field numbers
        // hold whatever the column widths are.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st ...; st 0A is LISTEN
        if (fields.size() > 3 && fields[1].endsWith(suffix) && fields[3] == "0A") return true;
    }
    return false;
}

} // namespace

uint16_t FreeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 here, which makes bind choose a free one; getsockname then reads back
    // which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("no free TCP port");
    ::close(fd);
    return ntohs(address.sin_port);
}

// Looks at the tables before the clock, so even a timeout of 0 gets at least one look.
bool WaitListening(uint16_t port, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!listedAsListening("/proc/net/tcp", port) &&
           !listedAsListening("/proc/net/tcp6", port)) {
        if (timer.elapsed() > timeoutMs) return false;
        QThread::msleep(20);
    }
    return true;
}

SerialServerProcess::SerialServerProcess() : port_(FreeTcpPort()) {}

SerialServerProcess::~SerialServerProcess() {
    // The temp folder is a member and goes only after this body, so the server is dead before its
    // files are removed.
    stop();
}

QByteArray SerialServerProcess::url() const {
    return "rfc2217://127.0.0.1:" + QByteArray::number(port_);
}

bool SerialServerProcess::start() {
    // Lets start double as a restart: a server still running is killed first, and stop waits for
    // its port to be let go.
    stop();
    // timeout ends the server even if the test process dies without reaching stop; -k 5 adds a
    // SIGKILL five seconds after the first signal if that was not enough.
    QStringList args = QStringList{"/usr/bin/timeout", "-k", "5", TimeLimitSeconds} + command();
    // argv will hold pointers into these arrays, so they must stay alive and unchanged until the
    // spawn has returned.
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray log = file(QStringLiteral("output.txt")).toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Appending keeps what earlier runs printed, so after a restart output() holds the text of
    // both.
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    // The actions run in the order they were added: this one must follow the open above, or errors
    // would go to the test's own standard output instead of the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // A group of its own, so that stop ends the server with its time-out.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's pid, which is what lets stop signal the
    // whole group as -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, 0 for success, and does not report through
    // errno.
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed) return false;
    pid_ = pid;
    QElapsedTimer timer;
    timer.start();
    // The loop of WaitListening with a look at the child added, so that a server which exits early
    // ends the wait at once.
    while (!listedAsListening("/proc/net/tcp", port_) &&
           !listedAsListening("/proc/net/tcp6", port_)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_ || timer.elapsed() > 10000) {
            pid_ = 0;
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void SerialServerProcess::stop() {
    // With no server running there is nothing to do, so start and the destructor can call this
    // without asking first.
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The child has been reaped above, so its pid may be reused by the system and must not be
    // signalled again.
    pid_ = 0;
    // The port is free again once the system says nothing listens there.
    QElapsedTimer timer;
    timer.start();
    while (
        (listedAsListening("/proc/net/tcp", port_) || listedAsListening("/proc/net/tcp6", port_)) &&
        timer.elapsed() < 5000)
        QThread::msleep(20);
}

QByteArray SerialServerProcess::output() const {
    QFile log(file(QStringLiteral("output.txt")));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

Ser2net::Ser2net(const QByteArray& device) : device_(device) {}

// Writes the configuration afresh on each start, since the port and the device reach ser2net only
// through that file.
QStringList Ser2net::command() const {
    QFile config(file(QStringLiteral("ser2net.yaml")));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write ser2net's configuration");
    config.write("connection: &remote\n"
                 "  accepter: telnet(rfc2217),tcp,127.0.0.1," +
                 QByteArray::number(port()) +
                 "\n"
                 "  connector: serialdev," +
                 device_ + ",115200n81,local\n");
    // Closing flushes the text to disk before the program is spawned to read it.
    config.close();
    // In the foreground, without UUCP lock files, its pid file beside its
    // configuration.
    return {"/usr/sbin/ser2net", "-n", "-u", "-c", config.fileName(), "-P", file("ser2net.pid")};
}

QStringList PyserialServer::command() const {
    // Debian's own python3 with its python3-serial, whatever else is on PATH.
    return {"/usr/bin/python3",
            "/usr/share/doc/python3-serial/examples/rfc2217_server.py",
            "-p",
            QString::number(port()),
            "-v",
            "loop://?logging=info"};
}

// The socket listens before the constructor returns, so a client may connect at once: the kernel
// queues it until run() accepts.
ScriptedServer::ScriptedServer(const QByteArray& greeting) : greeting_(greeting) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("the scripted server cannot listen");
    port_ = ntohs(address.sin_port);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, because run() uses the listener and the eventfd from its first round.
    thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
    // Set before the wake-up, so that the thread finds it when poll returns. The join must precede
    // the closes, as run() polls both descriptors until it ends.
    stop_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(listener_);
    ::close(wake_);
}

QByteArray ScriptedServer::url() const {
    return "rfc2217://127.0.0.1:" + QByteArray::number(port_);
}

// Only queues the bytes; run() sends them on its own thread. What is queued before a client has
// connected goes out after the greeting.
void ScriptedServer::send(const QByteArray& bytes) {
    {
        std::lock_guard lock(mutex_);
        toSend_.append(bytes.constData(), bytes.size()); // a copy of its own, as received()
    }
    // Written after the lock is released, so the woken thread does not run straight into a held
    // mutex. Several writes add up in the eventfd and are cleared by one read.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(wake_, &one, sizeof one);
}

void ScriptedServer::hangUp() {
    {
        std::lock_guard lock(mutex_);
        // Bytes queued earlier still go out: run() takes buffer and flag under one lock and sends
        // before it acts on the flag.
        hangUp_ = true;
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(wake_, &one, sizeof one);
}

QByteArray ScriptedServer::received() const {
    std::lock_guard lock(mutex_);
    // A copy of its own: a shared one would be freed on one thread while the
    // server's appends detach it on another.
    return QByteArray(received_.constData(), received_.size());
}

bool ScriptedServer::waitReceived(qsizetype count, int timeoutMs) const {
    QElapsedTimer timer;
    timer.start();
    // The count runs from the start of the connection, as nothing is ever taken out of received_:
    // after waiting for 3 bytes, waiting for 2 more means a count of 5.
    while (received().size() < count) {
        if (timer.elapsed() > timeoutMs) return false;
        QThread::msleep(5);
    }
    return true;
}

void ScriptedServer::run() {
    int client = -1;
    while (!stop_ && client < 0) {
        // The 100 ms limit brings the loop back to stop_ even when neither descriptor has anything
        // to report.
        pollfd p[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
        ::poll(p, 2, 100);
        if (p[0].revents & POLLIN) client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (client < 0) return;
    ::send(client, greeting_.constData(), size_t(greeting_.size()), MSG_NOSIGNAL);
    while (!stop_) {
        QByteArray out;
        bool end = false;
        {
            std::lock_guard lock(mutex_);
            // Takes the whole buffer and leaves an empty one, so the lock is not held during a
            // send that may block.
            out = std::exchange(toSend_, QByteArray());
            end = hangUp_;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would
        // end the whole test process.
        if (!out.isEmpty()) ::send(client, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
        if (end) break;
        pollfd p[2] = {{client, POLLIN, 0}, {wake_, POLLIN, 0}};
        ::poll(p, 2, 100);
        if (p[1].revents & POLLIN) {
            uint64_t wakes;
            // Reading sets the eventfd back to 0; left unread, it would make each following poll
            // return at once.
            [[maybe_unused]] ssize_t r = ::read(wake_, &wakes, sizeof wakes);
        }
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[4096];
            const ssize_t n = ::recv(client, chunk, sizeof chunk, MSG_DONTWAIT);
            // 0 is the client's orderly close; what it sent before that stays readable through
            // received().
            if (n == 0) break;
            if (n > 0) {
                std::lock_guard lock(mutex_);
                received_.append(chunk, n);
            }
        }
    }
    ::close(client);
}
