/*
 * Sets up the near side of a pty, a ser2net port or a loopback TCP connection, writes the flood
 * into it and tells from the kernel's queue counts when the other side has read it. The
 * constructor leaves failures in error_ instead of throwing them on. For TCP, accept() has to
 * succeed before anything is written or waited for, as it sets the socket and the client port that
 * pending() needs. Writing and waiting both drain what the program sends back.
 */
#include "bench/flood/flood_link.h"

#include "bench/flood/process_watch.h"
#include "tests/support/pty_pair.h"
#include "tests/support/serial_servers.h"

#include <QFile>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One connection of the kernel's table of TCP sockets.
struct TcpRow {
    quint16 localPort = 0, remotePort = 0;
    bool listening = false;
    long sendQueue = 0, receiveQueue = 0;
};

std::vector<TcpRow> tcpTable() {
    std::vector<TcpRow> rows;
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly)) return rows;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // sl local_address rem_address st tx_queue:rx_queue ...
        const QList<QByteArray> p = line.simplified().split(' ');
        // Drops the heading and the empty last line: the heading's second word, local_address, has
        // no colon.
        if (p.size() < 5 || !p[1].contains(':') || !p[4].contains(':')) continue;
        // Ports and queues are hexadecimal: an address ending in :1F90 is port 8080. State 0A is a
        // listening socket.
        rows.push_back({quint16(p[1].split(':')[1].toUInt(nullptr, 16)),
                        quint16(p[2].split(':')[1].toUInt(nullptr, 16)), p[3] == "0A",
                        p[4].split(':')[0].toLong(nullptr, 16),
                        p[4].split(':')[1].toLong(nullptr, 16)});
    }
    return rows;
}

// The receive queue of the program's end of the connection; 0 when it is
// not there.
long receiveQueue(quint16 localPort, quint16 remotePort) {
    for (const TcpRow& row : tcpTable())
        if (row.localPort == localPort && row.remotePort == remotePort) return row.receiveQueue;
    return 0;
}

// What waits in both ends of the connections to a server's port, either way.
long queuedAt(quint16 serverPort) {
    long queued = 0;
    // A loopback connection has a row for each end, and both count. The listener's row is left out
    // because its receive queue counts waiting connections, not bytes.
    for (const TcpRow& row : tcpTable())
        if (!row.listening && (row.localPort == serverPort || row.remotePort == serverPort))
            queued += row.sendQueue + row.receiveQueue;
    return queued;
}

} // namespace

FloodLink::FloodLink(Kind kind) : kind_(kind) {
    if (kind == Kind::Pty || kind == Kind::Ser2net) {
        try {
            pty_ = std::make_unique<PtyPair>(PtyPair::Unmapped{});
        } catch (const std::exception& e) {
            error_ = QString::fromLocal8Bit(e.what()) + QStringLiteral(": ") +
                     QString::fromLocal8Bit(strerror(errno));
            return;
        }
        // Both descriptors stay the property of pty_, so the destructor closes them itself only
        // when there is no pty.
        fd_ = pty_->masterFd();
        other_ = pty_->slaveFd();
        slavePath_ = QString::fromLocal8Bit(pty_->slavePath());
        if (kind == Kind::Ser2net) {
            ser2net_ = std::make_unique<::Ser2net>(slavePath_.toLocal8Bit());
            if (!ser2net_->start()) {
                error_ = QStringLiteral("ser2net did not start: ") +
                         QString::fromLocal8Bit(ser2net_->output());
                return;
            }
            port_ = ser2net_->port();
        }
    } else {
        other_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port is left 0, so the kernel picks a free one, which getsockname then reads back
        // for port_.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (other_ < 0 || bind(other_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(other_, 1) != 0 ||
            getsockname(other_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            error_ = QStringLiteral("TCP server: ") + QString::fromLocal8Bit(strerror(errno));
            return;
        }
        port_ = ntohs(a.sin_port);
    }
}

FloodLink::~FloodLink() {
    // ser2net goes first, while the pty it serves is still open.
    ser2net_.reset();
    if (pty_) return; // its own
    if (fd_ >= 0) close(fd_);
    if (other_ >= 0) close(other_);
}

QByteArray FloodLink::url() const {
    return ser2net_ ? ser2net_->url() : QByteArray();
}

bool FloodLink::connected() const {
    // The listener has the same local port from the start, so only a row that is not listening
    // shows a client.
    for (const TcpRow& row : tcpTable())
        if (!row.listening && row.localPort == port_) return true;
    return false;
}

bool FloodLink::accept(int timeoutMs) {
    pollfd p{other_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return false;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    fd_ = ::accept4(other_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd_ < 0) return false;
    clientPort_ = ntohs(peer.sin_port);
    const int one = 1;
    // Without this a short last segment could be held back until earlier data is acknowledged,
    // which would add to the measured time.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

void FloodLink::dropReturned() {
    char buffer[65536];
    while (true) {
        pollfd p{fd_, POLLIN, 0};
        // The zero timeout keeps this from blocking. A read of 0, the end of the stream, must also
        // end the loop, as poll would go on reporting it.
        if (poll(&p, 1, 0) != 1 || !(p.revents & POLLIN) || read(fd_, buffer, sizeof buffer) <= 0)
            return;
    }
}

bool FloodLink::writeAll(QByteArrayView data, double deadline) {
    // A blocking write could sit in the kernel past the deadline; this way the loop looks at the
    // clock again after at most about a second in poll.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    constexpr qsizetype Chunk = 65536;
    qsizetype done = 0;
    while (done < data.size()) {
        if (Now() > deadline) return false;
        pollfd p{fd_, POLLIN | POLLOUT, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        if (p.revents & POLLIN) dropReturned();
        if (!(p.revents & POLLOUT)) continue;
        // A write may take less than the chunk, so done moves by what was taken. 150000 bytes need
        // at least three writes: 65536, 65536 and 18928.
        const ssize_t n =
            write(fd_, data.data() + done, size_t(std::min(Chunk, data.size() - done)));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
    }
    return true;
}

long FloodLink::pending() const {
    int queued = 0;
    if (kind_ != Kind::Tcp) {
        ioctl(other_, FIONREAD, &queued); // what waits on the slave side unread
        // Through ser2net: also what is on its way between it and the program.
        return kind_ == Kind::Ser2net ? queued + queuedAt(port_) : queued;
    }
    ioctl(fd_, SIOCOUTQ, &queued); // not yet acknowledged by the program's end
    // The kernel acknowledges bytes before the program reads them, so those waiting in the
    // program's own socket are added.
    return queued + receiveQueue(clientPort_, port_);
}

// One count of zero is not enough: bytes that ser2net has read but not yet passed on are in no
// queue. Any count above zero restarts the 20 ms. If the queues empty at 5.000 s and stay so, the
// result is 5.000, not 5.020, so the wait itself is not measured.
double FloodLink::waitDrained(double deadline) {
    double quietSince = -1;
    while (Now() < deadline) {
        dropReturned();
        if (pending() > 0)
            quietSince = -1;
        else if (quietSince < 0)
            quietSince = Now();
        else if (Now() - quietSince >= 0.02)
            return quietSince;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}
