#include "net/Socket.h"

#include "platform/sockets_client.h"
#include "platform/sockets_server.h"

#include <QTimer>

namespace {

// With a receiver that says how much room it has, the layer holds at most
// this much; the system keeps the rest and TCP holds the peer back.
constexpr qint64 kHeldBytes = 64 * 1024;
constexpr int kRetryPauseMs = 1000;

} // namespace

// Marks a socket event running in the link: the component that delivers it is
// on the stack and must not be freed under it.
struct TControlSocket::Dispatch {
    explicit Dispatch(int& counter) : depth(counter) { ++depth; }
    ~Dispatch() { --depth; }
    int& depth;
};

TControlSocket::TControlSocket(QObject* Owner, void* UserData, TLinkDataProc OnData)
    : FOnData(OnData), FUserData(UserData), FOwner(Owner), FRetryTimer(new QTimer) {
    FRetryTimer->setSingleShot(true);
    FRetryTimer->setInterval(kRetryPauseMs);
    QObject::connect(FRetryTimer.get(), &QTimer::timeout, FRetryTimer.get(), [this] { retry(); });
}

TControlSocket::~TControlSocket() {
    Close();
}

void TControlSocket::release(QObject* Component) {
    if (FDispatching > 0)
        Component->deleteLater();
    else
        delete Component;
}

void TControlSocket::report(TLinkEvent Event) {
    if (FOnStatus) FOnStatus(FUserData, Event);
}

int32_t TControlSocket::ConnectTo(const QByteArray& Host, int32_t Port) {
    Close();
    if (Host.isEmpty()) return 0;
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
    client->SetActive(true);
    FMode = lmClient;
    report(leConnecting);
    return 0;
}

int32_t TControlSocket::Listen(int32_t Port) {
    Close();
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
        server->SetActive(true);
        FMode = lmServer;
        report(leListening);
        return 0;
    } catch (...) {
        // Nothing of a failed start is kept: not a half-made component, and
        // not a server that listens while the link says it is idle (the
        // report can fail after listening has begun).
        if (FServer == server) {
            FServer = nullptr;
            FMode = lmIdle;
            FConnections = 0;
        }
        if (server) {
            server->OnClientConnect = server->OnClientRead = server->OnClientDisconnect = nullptr;
            server->OnClientError = nullptr;
            server->SetActive(false);
            release(server);
        }
        return -1;
    }
}

void TControlSocket::Close() {
    FRetryTimer->stop();
    if (TServerSocket* server = FServer) {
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

int32_t TControlSocket::SendText(const QByteArray& Text) {
    if (FServer) {
        if (FServer->ActiveConnections() > 0) FServer->Connections(0)->SendText(Text);
    } else if (FClient) {
        FClient->Socket()->SendText(Text);
    }
    return 0;
}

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

int32_t TControlSocket::ListeningPort() const {
    return FServer ? FServer->LocalPort() : 0;
}

void TControlSocket::SetReceiveRoom(std::function<int64_t()> Room) {
    FReceiveRoom = std::move(Room);
    const qint64 held = FReceiveRoom ? kHeldBytes : 0;
    if (FServer) FServer->SetReadBufferSize(held);
    if (FClient) FClient->SetReadBufferSize(held);
}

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
    const Dispatch dispatch(FDispatching);
    const QPointer<TCustomWinSocket> socket(Socket);
    report(leConnected);
    // Unless the report closed the link, or this connection, meanwhile.
    if (socket && socket->Connected()) FConnections += 1;
}

void TControlSocket::SocketDisconnect(QObject*, TCustomWinSocket*) {
    const Dispatch dispatch(FDispatching);
    if (FConnections > 0) FConnections -= 1;
    if (FConnections == 0) report(leDisconnected);
}

void TControlSocket::SocketRead(QObject*, TCustomWinSocket* Socket) {
    const Dispatch dispatch(FDispatching);
    int32_t n = Socket->ReceiveLength();
    if (FReceiveRoom) {
        const int64_t room = FReceiveRoom();
        if (room < n) n = room > 0 ? int32_t(room) : 0;
    }
    if (n <= 0) return;
    char local[1024];
    std::unique_ptr<char[]> block;
    char* buffer = local;
    if (n >= 1024) {
        block.reset(new char[size_t(n)]);
        buffer = block.get();
    }
    const int32_t got = Socket->ReceiveBuf(buffer, n);
    FOnData(FUserData, buffer, got);
}

void TControlSocket::SocketError(QObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent,
                                 int& ErrorCode) {
    const Dispatch dispatch(FDispatching);
    ErrorCode = 0;
    if (ErrorEvent == eeSend || ErrorEvent == eeReceive) return;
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

void TControlSocket::retry() {
    if (FMode == lmClient && FClient) FClient->SetActive(true);
}
