#pragma once
// TControlSocket: the program's one TCP/IP link. It is idle, a client of one
// host and port, or a server on one port; it hands every received byte to the
// receive callback and reports link events to the status callback. Everything
// runs on the GUI thread; the callbacks are called synchronously from the
// socket events and from the operations below, and may nest.

#include "platform/base/reentry.h"
#include "platform/sockets/sockets.h"

#include <QByteArray>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class QTimer;
class TClientSocket;
class TServerSocket;

enum TLinkEvent : uint8_t {
    leListening = 0,
    leConnecting = 1,
    leConnected = 2,
    leDisconnected = 3
};

// The received bytes are valid only during the call. Count is what the read
// returned: 0 or -1 (a failed read) means there are no bytes to take.
using TLinkDataProc = void (*)(void* UserData, const char* Data, int32_t Count);
using TLinkStatusProc = void (*)(void* UserData, TLinkEvent Event);

// What the link is; tells SocketError which component to restart.
enum eLinkMode : uint8_t { lmIdle, lmClient, lmServer };

class TControlSocket {
public:
    // Owner becomes the owner of the server component; OnData must be set.
    TControlSocket(QObject* Owner, void* UserData, TLinkDataProc OnData);
    ~TControlSocket(); // runs Close
    TControlSocket(const TControlSocket&) = delete;
    TControlSocket& operator=(const TControlSocket&) = delete;

    // True while at least one connection is up.
    bool IsConnected() const { return FConnections > 0; }
    void SetOnStatus(TLinkStatusProc OnStatus) { FOnStatus = OnStatus; }

    // A server sends on its oldest connection only; a client on its
    // connection. The byte count handed over, or -1 when no connection was
    // up to take it: then nothing was sent.
    int32_t SendText(const QByteArray& Text);
    // Back to idle. A connected client reports leDisconnected before this
    // returns; a server closes every connection without any report.
    void Close();
    // Becomes a server on Port (0: a free port; see ListeningPort) and
    // reports leListening. -1, idle and no report when it cannot listen.
    int32_t Listen(int32_t Port);
    // Becomes a client of Host and reports leConnecting; the outcome is
    // reported later. A numeric IPv4 address is used as it stands, any other
    // text is looked up as a host name. An empty host leaves the link idle
    // without a report. A refused or failed attempt reports leDisconnected
    // and is tried again a second later, until Close. Always 0.
    int32_t ConnectTo(const QByteArray& Host, int32_t Port);
    // The peer's host name (empty until its background look-up has answered)
    // and address, of the server's oldest connection or the client's. Left as
    // they were when a server has no connection. Never blocks. Always 0.
    int32_t GetPeer(QByteArray& Host, QByteArray& Address);

    // Room: how many bytes the receiver can take now. Each read then takes at
    // most that many; the rest waits in the socket, and once the layer holds
    // enough the system stops taking more, so the peer is slowed down instead
    // of anything being dropped. Unset (the start): every read takes
    // everything that waits.
    void SetReceiveRoom(std::function<int64_t()> Room);
    // Reads again, now, from every connection that has bytes waiting (the
    // receive callback runs before this returns). Call it whenever the
    // receiver has made room.
    void ResumeReading();

    // A server turns away clients past ClientLimit, so that no peer can
    // take the descriptors the program needs; this runs for the first one
    // turned away since listening began or a client was last accepted,
    // once however many follow.
    void SetOnClientsRefused(std::function<void()> OnRefused) {
        FOnClientsRefused = std::move(OnRefused);
    }
    // The most clients a server keeps; 0 when the link is not one.
    int32_t ClientLimit() const;

    eLinkMode Mode() const { return FMode; }
    // Why the link last failed: the cause of the last socket error it
    // absorbed (a refused attempt, a reset connection) or of the last failed
    // Listen (a port in use). Kept until the next one.
    const SocketErrorInfo& ErrorCause() const { return FErrorCause; }
    // Connections reported up and not yet reported down.
    int32_t Connections() const { return FConnections; }
    // The port a server listens on; 0 when the link is not one.
    int32_t ListeningPort() const;

private:
    void SocketConnect(QObject* Sender, TCustomWinSocket* Socket);
    void SocketRead(QObject* Sender, TCustomWinSocket* Socket);
    void SocketDisconnect(QObject* Sender, TCustomWinSocket* Socket);
    void SocketError(QObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent,
                     int& ErrorCode);
    void ClientsRefused();
    void report(TLinkEvent Event);
    QString describe() const; // for the log
    void retry();
    void release(QObject* Component);

    QPointer<TServerSocket> FServer;
    QPointer<TClientSocket> FClient;
    eLinkMode FMode = lmIdle;
    TLinkDataProc FOnData;
    TLinkStatusProc FOnStatus = nullptr;
    int32_t FConnections = 0;
    void* FUserData;
    QObject* FOwner;
    SocketErrorInfo FErrorCause;

    std::function<int64_t()> FReceiveRoom;
    std::function<void()> FOnClientsRefused;
    std::unique_ptr<QTimer> FRetryTimer; // the pause before a new attempt
    ReentryCount FDispatching;           // socket events running in the link: the component
                                         // that delivers one is on the stack
};
