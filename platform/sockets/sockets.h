#pragma once
// The non-blocking, message-driven TCP sockets: what the client and server
// socket components share. Every event is delivered on the GUI thread from
// the event loop; an exception that escapes an event handler goes to the
// standard exception handler and the socket layer goes on.

#include "platform/base/exceptions.h"
#include "platform/base/reentry.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QTcpSocket;

// What went wrong, carried by an error event.
enum TErrorEvent : uint8_t {
    eeGeneral = 0,    // any other socket notification
    eeSend = 1,       // a send failed
    eeReceive = 2,    // a read failed
    eeConnect = 3,    // a connection attempt failed
    eeDisconnect = 4, // the connection ended with an error
    eeAccept = 5,     // accepting a client failed
};

// Why a socket failed: Qt's socket error (QAbstractSocket::SocketError; -1
// when the layer judged alone) and its text, as the system or Qt said it.
struct SocketErrorInfo {
    int error = -1;
    QString text;
};

// The cause of the error event being delivered, for its handler to keep; it
// stays until the next one. GUI thread only.
SocketErrorInfo LastSocketError();

// What a component throws when it cannot do what was asked (a port that
// cannot be listened on); the message is the user's, the cause the system's.
class ESocketError : public Exception {
public:
    ESocketError(QString message, SocketErrorInfo cause)
        : Exception(std::move(message)), cause_(std::move(cause)) {}
    const SocketErrorInfo& Cause() const { return cause_; }

private:
    SocketErrorInfo cause_;
};

class TCustomWinSocket;

using TSocketNotifyEvent = std::function<void(QObject* Sender, TCustomWinSocket* Socket)>;
// ErrorCode arrives non-zero; a handler that leaves it non-zero makes the
// socket layer show its own error box.
using TSocketErrorEvent = std::function<void(QObject* Sender, TCustomWinSocket* Socket,
                                             TErrorEvent ErrorEvent, int& ErrorCode)>;

// True when Text is four dot-separated decimal numbers from 0 to 255 (one to
// three digits each), and nothing else. Stores the address in *Address when
// given, first number in the highest byte.
bool ParseIPv4(const QByteArray& Text, uint32_t* Address = nullptr);

// One TCP connection: a client component's connection, or one that a server
// component accepted. Owned by its component; never delete one yourself.
class TCustomWinSocket : public QObject {
public:
    ~TCustomWinSocket() override;

    // Up: the connect event has been delivered and the disconnect event not yet.
    bool Connected() const { return up_; }
    // Queues the whole text for sending; Qt hands it to the system as fast as
    // the peer takes it, so none of it is lost. Returns the byte count queued,
    // or -1 (nothing sent) when the connection is not up.
    int32_t SendText(const QByteArray& Text);
    // Bytes received and waiting to be read (0 when not up).
    int32_t ReceiveLength() const;
    // Reads up to Count waiting bytes into Buf: the count read (0 when none
    // waits), or -1 when the read failed. After a failed read the error event
    // (eeReceive) has run and the layer closes the connection: its disconnect
    // event follows from the event loop.
    int32_t ReceiveBuf(char* Buf, int32_t Count);
    // The peer's host name, looked up once in the background when the
    // connection came up; empty until it is known, when there is none, or
    // when the connection is not up. Never blocks.
    QByteArray RemoteHost() const { return up_ ? host_ : QByteArray(); }
    // The peer's IPv4 address as dotted text; empty when not up.
    QByteArray RemoteAddress() const { return up_ ? address_ : QByteArray(); }

private:
    friend class TClientSocket;
    friend class TServerSocket;

    // What the owning component hears from its connection.
    struct Hooks {
        std::function<void(TCustomWinSocket*)> connected;
        std::function<void(TCustomWinSocket*)> read;
        std::function<void(TCustomWinSocket*)> ended; // the layer closed it
        std::function<void(TCustomWinSocket*, TErrorEvent, const SocketErrorInfo&)> error;
        // The peer reset the connection; the layer has closed it, after what
        // came before the reset was read. Unset: a reset ends the connection
        // as an orderly closing does (ended).
        std::function<void(TCustomWinSocket*, const SocketErrorInfo&)> reset;
    };

    TCustomWinSocket(QObject* Component, Hooks hooks);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void watchForReset();

    template <class F> void call(F&& hook);
    void dispose();
    void attach(QTcpSocket* socket, bool alreadyUp);
    void markUp();
    void setReadLimit(qint64 bytes);
    void drop();
    void finish();
    void peerLeft();
    void socketError(int error);
    void closeLater();

    Hooks hooks_;
    QPointer<QTcpSocket> socket_;
    qint64 readLimit_ = 0;
    bool up_ = false;
    bool peerGone_ = false; // the peer has closed; what is left waits to be read
    bool aborted_ = false;  // the system found the connection reset, not closed in order
    ReentryCount busy_;     // hooks running: this and its socket are on the stack
    uint64_t generation_ = 0;
    QByteArray address_;
    QByteArray host_;
};

// Test seam: the next ReceiveBuf anywhere fails as a read from a connection
// that has just been reset would.
void FailNextSocketRead();
