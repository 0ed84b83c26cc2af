#include "tests/support/loopback_peer.h"

#include <QtCore/qtestsupport_core.h>

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

void RunEventLoop(int ms) {
    QTest::qWait(ms);
}

quint16 RefusingPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

char StreamByte(int64_t i) {
    return char(((uint64_t(i) * 2654435761u) >> 13) & 0xFF);
}

QByteArray StreamBytes(int64_t from, int64_t count) {
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = StreamByte(from + i);
    return bytes;
}

int64_t FirstStreamMismatch(const QByteArray& received) {
    for (qsizetype i = 0; i < received.size(); ++i)
        if (received[i] != StreamByte(i)) return i;
    return -1;
}

LoopbackPeer::LoopbackPeer(QTcpSocket* socket, QObject* parent) : QObject(parent), socket_(socket) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, [this] { received_ += socket_->readAll(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { closed_ = true; });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] { feed(); });
}

void LoopbackPeer::send(const QByteArray& bytes) {
    socket_->write(bytes);
    socket_->flush();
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
    while (streamSent_ < streamTotal_ && socket_->bytesToWrite() < kQueued) {
        const int64_t n = qMin(kChunk, streamTotal_ - streamSent_);
        socket_->write(StreamBytes(streamSent_, n));
        streamSent_ += n;
    }
    if (closeAfter_ && streamSent_ == streamTotal_ && socket_->bytesToWrite() == 0) {
        closeAfter_ = false;
        socket_->disconnectFromHost();
    }
}

LoopbackServer::LoopbackServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection())
            peers_.append(new LoopbackPeer(socket, this));
    });
}

LoopbackClient::LoopbackClient(quint16 port) : LoopbackPeer(new QTcpSocket) {
    socket()->connectToHost(QHostAddress::LocalHost, port);
}
