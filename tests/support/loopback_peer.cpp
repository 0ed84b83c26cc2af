/*
 * Gives tests both ends of real loopback connections and drives them from the Qt event loop.
 * Arriving data, disconnects and finished writes reach a peer as socket signals, so its state
 * moves on only while a loop runs, which is what the waiting functions are for. Long transfers use
 * a repeating pattern computed from the byte's position, so a receiver can check any prefix
 * without a stored copy of what was sent.
 */
#include "tests/support/loopback_peer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>

#include <cstring>
#include <sys/socket.h>

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    // A condition that already holds returns here, without running any events.
    if (condition()) return true;
    // The loop sleeps only while no event is due, so a stream runs at full
    // speed; the condition is looked at every few milliseconds.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // A nested loop may leave deleteLater() objects undeleted, so their deletion is delivered
    // here, before the condition is asked a last time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return condition();
}

void RunEventLoop(int ms) {
    QTest::qWait(ms);
}

quint16 RefusingPort() {
    QTcpServer probe;
    // Port 0 lets the system pick a free port; once the probe is closed, nothing of this process
    // listens there.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

namespace {

// The stream repeats a block of pseudo-random bytes whose length is a prime,
// so that no power-of-two slip lines up with it again.
constexpr qsizetype kPeriod = 65521;

const QByteArray& periodBlock() {
    static const QByteArray block = [] {
        QByteArray b(kPeriod, Qt::Uninitialized);
        // The fixed start value gives the same block on every run. It must not be zero, because
        // shifts and xors would keep a zero state at zero.
        uint32_t x = 2463534242u;
        for (char& c : b) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x >> 24);
        }
        return b;
    }();
    return block;
}

} // namespace

char StreamByte(int64_t i) {
    return periodBlock()[qsizetype(i % kPeriod)];
}

QByteArray StreamBytes(int64_t from, int64_t count) {
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    char* out = bytes.data();
    // Copies run by run up to the end of the block. From 65520 with count 3, the first run is 1
    // byte at offset 65520 and the second is 2 bytes at offset 0.
    for (qsizetype done = 0; done < bytes.size();) {
        const qsizetype at = qsizetype((from + done) % kPeriod);
        const qsizetype n = qMin(kPeriod - at, bytes.size() - done);
        memcpy(out + done, periodBlock().constData() + at, size_t(n));
        done += n;
    }
    return bytes;
}

int64_t FirstStreamMismatch(const QByteArray& received) {
    for (qsizetype done = 0; done < received.size();) {
        const qsizetype at = done % kPeriod;
        const qsizetype n = qMin(kPeriod - at, received.size() - done);
        if (memcmp(received.constData() + done, periodBlock().constData() + at, size_t(n)) != 0) {
            // Needs no upper bound: memcmp has just found a difference within this run, so the
            // loop returns before its end.
            for (qsizetype i = done;; ++i)
                if (received[i] != StreamByte(i)) return i;
        }
        done += n;
    }
    return -1;
}

LoopbackPeer::LoopbackPeer(QTcpSocket* socket, QObject* parent) : QObject(parent), socket_(socket) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, [this] { received_ += socket_->readAll(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { closed_ = true; });
    // Each write that goes out makes room in the queue, so this signal keeps a stream going after
    // stream() has returned.
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] { feed(); });
}

void LoopbackPeer::send(const QByteArray& bytes) {
    socket_->write(bytes);
    socket_->flush();
}

void LoopbackPeer::reset() {
    const linger abrupt{1, 0};
    // Set before abort(), because the option has to be on the socket when it is closed.
    setsockopt(int(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    socket_->abort();
}

void LoopbackPeer::stream(int64_t total, bool closeAfter) {
    streamTotal_ = total;
    streamSent_ = 0;
    closeAfter_ = closeAfter;
    feed();
}

// Keeps about a megabyte queued until the stream is all handed over.
void LoopbackPeer::feed() {
    constexpr int64_t kQueued = 1 << 20;
    constexpr int64_t kChunk = 256 << 10;
    // The queue is checked before a chunk is added, so it can reach just under 1 MiB plus one
    // chunk of 256 KiB.
    while (streamSent_ < streamTotal_ && socket_->bytesToWrite() < kQueued) {
        const int64_t n = qMin(kChunk, streamTotal_ - streamSent_);
        socket_->write(StreamBytes(streamSent_, n));
        streamSent_ += n;
    }
    if (closeAfter_ && streamSent_ == streamTotal_ && socket_->bytesToWrite() == 0) {
        // Cleared first, so that a later call of feed() does not close a second time.
        closeAfter_ = false;
        socket_->disconnectFromHost();
    }
}

LoopbackServer::LoopbackServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = server_.nextPendingConnection())
            peers_.append(new LoopbackPeer(socket, this));
    });
}

LoopbackClient::LoopbackClient(quint16 port) : LoopbackPeer(new QTcpSocket) {
    socket()->connectToHost(QHostAddress::LocalHost, port);
}
