/*
 * Runs one TCP link at a time, as client or server, and turns the socket components' events into
 * calls to the owner's callbacks. ConnectTo and Listen close what was open, then route the new
 * component's events to the Socket handlers below. FMode, FConnections and the FServer or FClient
 * pointer hold the link's state together. A callback may close or reopen the link in the middle of
 * an event, so pointers are checked again after reports, and components are freed through
 * FDispatching, whose scope the event handlers hold while they run.
 */
#include "net/Socket.h"

#include "net/net_log.h"
#include "platform/sockets/client.h"
#include "platform/sockets/server.h"

#include <QAbstractSocket>
#include <QMetaEnum>
#include <QTimer>

#include <exception>
#include <iterator>

namespace {

// With a receiver that says how much room it has, the layer holds at most
// this much; the system keeps the rest and TCP holds the peer back.
constexpr qint64 kHeldBytes = 64 * 1024;
// The wait before a client tries again after a failure; a server listens anew without it.
constexpr int kRetryPauseMs = 1000;

// The event's value is the index, so the names must keep the order of the enum; a value past the
// table gets the fallback text.
const char* eventName(TLinkEvent event) {
    static const char* const names[] = {"leListening", "leConnecting", "leConnected",
                                        "leDisconnected"};
    return event < std::size(names) ? names[event] : "an unknown event";
}

const char* errorEventName(TErrorEvent event) {
    static const char* const names[] = {"eeGeneral", "eeSend",       "eeReceive",
                                        "eeConnect", "eeDisconnect", "eeAccept"};
    return event < std::size(names) ? names[event] : "an unknown error event";
}

// "Connection refused (ConnectionRefusedError)".
QString describeCause(const SocketErrorInfo& cause) {
    // valueToKey gives null for a number that is no SocketError. The -1 that causeOf fills in is
    // Qt's UnknownSocketError, so it is printed under that name.
    const char* name = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(cause.error);
    return QStringLiteral("%1 (%2)").arg(cause.text, name ? QLatin1String(name)
                                                          : QLatin1String("no socket error"));
}

// The cause a failure carries: the system's, when the socket layer threw it.
SocketErrorInfo causeOf(const std::exception_ptr& failure) {
    // Throws the failure again only to sort it by type. Handlers are tried from the top, so a
    // derived type must stand before its base. The pointer must not be null, as rethrowing a null
    // one is undefined.
    try {
        std::rethrow_exception(failure);
    } catch (const ESocketError& e) {
        return e.Cause();
    } catch (const Exception& e) {
        return {-1, e.Message()};
    } catch (const std::exception& e) {
        return {-1, QString::fromLocal8Bit(e.what())};
    } catch (...) {
        return {-1, QStringLiteral("an unknown failure")};
    }
}

} // namespace

// The timer is the context of its own connection, so the lambda holding this goes when the timer
// does. OnData must be set, because SocketRead calls it without a check.
TControlSocket::TControlSocket(QObject* Owner, void* UserData, TLinkDataProc OnData)
    : FOnData(OnData), FUserData(UserData), FOwner(Owner), FRetryTimer(new QTimer) {
    FRetryTimer->setSingleShot(true);
    FRetryTimer->setInterval(kRetryPauseMs);
    QObject::connect(FRetryTimer.get(), &QTimer::timeout, FRetryTimer.get(), [this] { retry(); });
}

// Close can still report a disconnection, so what UserData points to must outlive the link.
TControlSocket::~TControlSocket() {
    Close();
}

// Close may be called from within one of the component's own events, where a plain delete would
// destroy an object whose code is still running.
void TControlSocket::release(QObject* Component) {
    FDispatching.Free(Component);
}

// The callback comes last and may close the link or open another; after a call to this, FServer
// and FClient need a fresh look.
void TControlSocket::report(TLinkEvent Event) {
    qCDebug(lcNet).noquote() << QStringLiteral("%1: %2").arg(describe(),
                                                             QLatin1String(eventName(Event)));
    if (FOnStatus) FOnStatus(FUserData, Event);
}

QString TControlSocket::describe() const {
    if (FServer) // the port listened on, once there is one (Listen(0) picks a free one)
        return QStringLiteral("TCP server on port %1")
            .arg(FServer->LocalPort() ? FServer->LocalPort() : FServer->Port());
    if (FClient) {
        // ConnectTo sets either the host or the address, so the one that is filled names the peer.
        const QByteArray peer = FClient->Host().isEmpty() ? FClient->Address() : FClient->Host();
        return QStringLiteral("TCP client of %1:%2")
            .arg(QString::fromLatin1(peer))
            .arg(FClient->Port());
    }
    return QStringLiteral("TCP link");
}

// The result is 0 on every path, also without a host, and says nothing about success. The outcome
// comes later, through the status callback.
int32_t TControlSocket::ConnectTo(const QByteArray& Host, int32_t Port) {
    Close();
    if (Host.isEmpty()) {
        qCDebug(lcNet) << "ConnectTo without a host: the link stays idle";
        return 0;
    }
    // Created without an owner, so it lives until Close hands it to release.
    auto* client = new TClientSocket;
    FClient = client;
    client->SetActive(false);
    // Only a numeric address is used as one: a host name with full stops in
    // it (device.lab.example) must be looked up like any other.
    if (ParseIPv4(Host))
        client->SetAddress(Host);
    else
        client->SetHost(Host);
    client->SetPort(Port);
    client->SetReadBufferSize(FReceiveRoom ? kHeldBytes : 0);
    client->OnConnect = [this](QObject* s, TCustomWinSocket* c) { SocketConnect(s, c); };
    client->OnDisconnect = [this](QObject* s, TCustomWinSocket* c) { SocketDisconnect(s, c); };
    client->OnRead = [this](QObject* s, TCustomWinSocket* c) { SocketRead(s, c); };
    client->OnError = [this](QObject* s, TCustomWinSocket* c, TErrorEvent e, int& code) {
        SocketError(s, c, e, code);
    };
    // Activated only when address, port, buffer size and handlers are set, since events may come
    // from here on.
    client->SetActive(true);
    FMode = lmClient;
    report(leConnecting);
    return 0;
}

int32_t TControlSocket::Listen(int32_t Port) {
    Close();
    // FOwner owns the component and may delete it; the QPointer then turns null, which the cleanup
    // below checks.
    const QPointer<TServerSocket> server(new TServerSocket(FOwner));
    try {
        FServer = server;
        server->SetActive(false);
        server->SetPort(Port);
        server->SetReadBufferSize(FReceiveRoom ? kHeldBytes : 0);
        server->OnClientConnect = [this](QObject* s, TCustomWinSocket* c) { SocketConnect(s, c); };
        server->OnClientRead = [this](QObject* s, TCustomWinSocket* c) { SocketRead(s, c); };
        server->OnClientDisconnect = [this](QObject* s, TCustomWinSocket* c) {
            SocketDisconnect(s, c);
        };
        server->OnClientError = [this](QObject* s, TCustomWinSocket* c, TErrorEvent e, int& code) {
            SocketError(s, c, e, code);
        };
        server->OnClientRefused = [this](QObject*, TCustomWinSocket*) { ClientsRefused(); };
        server->SetActive(true);
        FMode = lmServer;
        report(leListening);
        return 0;
    } catch (...) {
        FErrorCause = causeOf(std::current_exception());
        qCDebug(lcNet).noquote()
            << QStringLiteral("Listening on port %1: %2").arg(Port).arg(describeCause(FErrorCause));
        // Nothing of a failed start is kept: not a half-made component, and
        // not a server that listens while the link says it is idle (the
        // report can fail after listening has begun).
        if (FServer == server) {
            // Only when FServer is still this server. If the report closed the link or opened it
            // anew, that newer state is kept.
            FServer = nullptr;
            FMode = lmIdle;
            FConnections = 0;
        }
        if (server) {
            // The handlers go before the server is stopped, so undoing a failed start reports no
            // events to the link.
            server->OnClientConnect = server->OnClientRead = server->OnClientDisconnect = nullptr;
            server->OnClientRefused = nullptr;
            server->OnClientError = nullptr;
            server->SetActive(false);
            release(server);
        }
        return -1;
    }
}

void TControlSocket::Close() {
    // Stopped first, or a pending retry could outlive the client it was meant for.
    FRetryTimer->stop();
    if (FServer || FClient) qCDebug(lcNet).noquote() << QStringLiteral("Closing the ") + describe();
    if (TServerSocket* server = FServer) {
        // Cleared before the server stops, so a callback that calls Close during the disconnect
        // events does not stop the same server twice. The handlers stay set, so those events still
        // count FConnections down.
        FServer = nullptr;
        server->SetActive(false);
        release(server);
    }
    if (TClientSocket* client = FClient) {
        // Its disconnect event, if it was connected, still reaches the link.
        client->SetActive(false);
        client->OnConnect = client->OnRead = client->OnDisconnect = nullptr;
        client->OnError = nullptr;
        // The report may have closed it already, or opened the link anew;
        // that state stands.
        if (FClient != client) return;
        FClient = nullptr;
        release(client);
    }
    FMode = lmIdle;
    FConnections = 0;
}

// A server sends to its first client only, not to all of them. The result is -1 when there is no
// link or the server has no client; otherwise it is what the layer returns.
int32_t TControlSocket::SendText(const QByteArray& Text) {
    if (FServer) {
        if (FServer->ActiveConnections() > 0) return FServer->Connections(0)->SendText(Text);
    } else if (FClient) {
        return FClient->Socket()->SendText(Text);
    }
    return -1;
}

// Without a peer both arguments keep their old contents and the result is still 0, so the caller
// must clear them first. For a server it names the first client, the one SendText writes to.
int32_t TControlSocket::GetPeer(QByteArray& Host, QByteArray& Address) {
    if (FClient) {
        Host = FClient->Socket()->RemoteHost();
        Address = FClient->Socket()->RemoteAddress();
    }
    if (FServer && FServer->ActiveConnections() > 0) {
        Host = FServer->Connections(0)->RemoteHost();
        Address = FServer->Connections(0)->RemoteAddress();
    }
    return 0;
}

// After Listen(0) this is the port the system picked; 0 means the link is no server.
int32_t TControlSocket::ListeningPort() const {
    return FServer ? FServer->LocalPort() : 0;
}

int32_t TControlSocket::ClientLimit() const {
    return FServer ? FServer->MaxConnections() : 0;
}

void TControlSocket::ClientsRefused() {
    const ReentryCount::Scope dispatch(FDispatching);
    qCDebug(lcNet).noquote() << QStringLiteral("%1: %2 clients connected, the most it keeps; "
                                               "further clients are turned away")
                                    .arg(describe())
                                    .arg(FServer ? FServer->ActiveConnections() : 0);
    if (FOnClientsRefused) FOnClientsRefused();
}

// May be set before or after the link opens: ConnectTo and Listen read FReceiveRoom, and a
// component already there is adjusted here. An empty function takes the limit away again.
void TControlSocket::SetReceiveRoom(std::function<int64_t()> Room) {
    FReceiveRoom = std::move(Room);
    const qint64 held = FReceiveRoom ? kHeldBytes : 0;
    if (FServer) FServer->SetReadBufferSize(held);
    if (FClient) FClient->SetReadBufferSize(held);
}

// To be called when the receiver has room again, because bytes SocketRead left behind may bring no
// new read event. The sockets are collected first and read afterwards, as a callback can change
// the connection list while it is being walked. SocketRead asks for the room anew each time, so an
// early socket may use it up.
void TControlSocket::ResumeReading() {
    QObject* sender = nullptr;
    QList<QPointer<TCustomWinSocket>> waiting;
    if (FServer) {
        sender = FServer;
        for (int32_t i = 0; i < FServer->ActiveConnections(); ++i)
            if (FServer->Connections(i)->ReceiveLength() > 0)
                waiting.append(FServer->Connections(i));
    } else if (FClient) {
        sender = FClient;
        if (FClient->Socket()->ReceiveLength() > 0) waiting.append(FClient->Socket());
    }
    // A callback may close the link or drop connections on the way.
    const QPointer<QObject> component(sender);
    for (const QPointer<TCustomWinSocket>& socket : waiting)
        if (component && socket && socket->ReceiveLength() > 0) SocketRead(component, socket);
}

void TControlSocket::SocketConnect(QObject*, TCustomWinSocket* Socket) {
    const ReentryCount::Scope dispatch(FDispatching);
    const QPointer<TCustomWinSocket> socket(Socket);
    // Reported for each connection, while leDisconnected waits until none is left.
    report(leConnected);
    // Unless the report closed the link, or this connection, meanwhile.
    if (socket && socket->Connected()) FConnections += 1;
}

void TControlSocket::SocketDisconnect(QObject*, TCustomWinSocket*) {
    const ReentryCount::Scope dispatch(FDispatching);
    // With two clients, the first to leave takes the count from 2 to 1 in silence and the second
    // takes it to 0 and reports. A failed connection attempt was never counted; it leaves the
    // count at 0 and is reported too.
    if (FConnections > 0) FConnections -= 1;
    if (FConnections == 0) report(leDisconnected);
}

void TControlSocket::SocketRead(QObject*, TCustomWinSocket* Socket) {
    const ReentryCount::Scope dispatch(FDispatching);
    int32_t n = Socket->ReceiveLength();
    if (FReceiveRoom) {
        const int64_t room = FReceiveRoom();
        // With 5000 bytes waiting and room for 2000, 2000 are read and 3000 stay for
        // ResumeReading. A negative room counts as none. The cast cannot overflow, since room is
        // below n here.
        if (room < n) n = room > 0 ? int32_t(room) : 0;
    }
    if (n <= 0) return;
    char local[1024];
    std::unique_ptr<char[]> block;
    char* buffer = local;
    // Up to 1023 bytes use the stack buffer, more go to the heap, where block frees them even if
    // the callback throws.
    if (n >= 1024) {
        block.reset(new char[size_t(n)]);
        buffer = block.get();
    }
    const int32_t got = Socket->ReceiveBuf(buffer, n);
    // The buffer is gone once this handler returns, so the receiver must copy what it wants to
    // keep.
    FOnData(FUserData, buffer, got);
}

void TControlSocket::SocketError(QObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent,
                                 int& ErrorCode) {
    const ReentryCount::Scope dispatch(FDispatching);
    // The layer shows nothing when the code goes back to 0; the cause stays
    // with the link for whoever makes a message of it.
    ErrorCode = 0;
    FErrorCause = LastSocketError();
    // Send and receive errors only get noted here. The other kinds end the connection for the link
    // and start a new attempt.
    const bool restarts = ErrorEvent != eeSend && ErrorEvent != eeReceive;
    QString next = QStringLiteral("the layer closes the connection");
    if (restarts && FMode == lmServer)
        next = QStringLiteral("the server listens anew");
    else if (restarts)
        next = QStringLiteral("a new attempt in %1 ms").arg(kRetryPauseMs);
    qCDebug(lcNet).noquote() << QStringLiteral("%1: %2: %3; %4")
                                    .arg(describe(), QLatin1String(errorEventName(ErrorEvent)),
                                         describeCause(FErrorCause), next);
    if (!restarts) return;
    // The report in here may close the link or change its mode, so both are tested again below.
    SocketDisconnect(Sender, Socket);
    if (FMode == lmServer && FServer) {
        FServer->SetActive(false);
        FServer->SetActive(true);
    } else if (FMode == lmClient && FClient) {
        // Not at once: a refusing peer would otherwise be asked thousands of
        // times a second, each refusal reported.
        FClient->SetActive(false);
        FRetryTimer->start();
    }
}

// Another failure comes back through SocketError, which starts the timer again, so attempts go on
// until one succeeds or Close stops them. Unlike ConnectTo, this does not report leConnecting.
void TControlSocket::retry() {
    if (FMode == lmClient && FClient) FClient->SetActive(true);
}
