#pragma once
// Real TCP peers on 127.0.0.1 for the link to talk to, and the event-loop
// waiting that goes with them.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>
#include <functional>

// Runs the event loop until the condition holds or the time is up; the
// condition's last answer. The default is generous: CI is slow and busy.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);
// Runs the event loop for that long (to see that nothing more happens).
void RunEventLoop(int ms);

// A port on 127.0.0.1 where nothing listens: a connection attempt is refused.
quint16 RefusingPort();

// Byte i of every test stream: a pattern in which a lost, doubled or moved
// block shows.
char StreamByte(int64_t i);
QByteArray StreamBytes(int64_t from, int64_t count);
// The index of the first byte of Received (the start of a stream) that is not
// the stream's, or -1 when all are.
int64_t FirstStreamMismatch(const QByteArray& received);

// One end of a loopback connection as the test holds it: keeps everything the
// other side sends, can send plain bytes or a long stream.
class LoopbackPeer : public QObject {
public:
    explicit LoopbackPeer(QTcpSocket* socket, QObject* parent = nullptr); // takes it over
    QTcpSocket* socket() const { return socket_; }
    const QByteArray& received() const { return received_; }
    bool connected() const { return socket_->state() == QAbstractSocket::ConnectedState; }
    bool closed() const { return closed_; }

    // Writes and pushes the bytes to the system at once.
    void send(const QByteArray& bytes);
    // Sends StreamBytes(0, Total), as fast as the other side takes it, then
    // closes when CloseAfter. streamDone() when all of it was handed over.
    void stream(int64_t total, bool closeAfter);
    bool streamDone() const { return streamSent_ == streamTotal_ && socket_->bytesToWrite() == 0; }
    // Ends the connection in order (FIN), after what is queued has gone out.
    void close() { socket_->disconnectFromHost(); }
    // Ends it abruptly: SO_LINGER 0, so the system sends a reset (RST)
    // instead of a FIN and throws away what was not sent yet.
    void reset();

private:
    void feed();

    QTcpSocket* socket_;
    QByteArray received_;
    bool closed_ = false;
    int64_t streamTotal_ = 0;
    int64_t streamSent_ = 0;
    bool closeAfter_ = false;
};

// A server on 127.0.0.1 (a free port) that accepts every client.
class LoopbackServer : public QObject {
public:
    LoopbackServer();
    quint16 port() const { return server_.serverPort(); }
    int count() const { return int(peers_.size()); }
    LoopbackPeer& peer(int i) const { return *peers_.at(i); }
    bool waitForClients(int n) {
        return WaitUntil([&] { return count() >= n; });
    }

private:
    QTcpServer server_;
    QList<LoopbackPeer*> peers_;
};

// A client that connects to a port on 127.0.0.1.
class LoopbackClient : public LoopbackPeer {
public:
    explicit LoopbackClient(quint16 port);
    bool waitConnected() {
        return WaitUntil([&] { return connected(); });
    }
};
