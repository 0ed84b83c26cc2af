#include "platform/sockets/server.h"

#include "platform/base/descriptors.h"
#include "platform/sockets/events.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <climits>
#include <utility>

TServerSocket::TServerSocket(QObject* Owner) : QObject(Owner) {}

TServerSocket::~TServerSocket() {
    SetActive(false);
}

void TServerSocket::SetActive(bool Value) {
    if (Value == Active()) return;
    if (!Value) {
        const QList<TCustomWinSocket*> connections = std::exchange(connections_, {});
        for (TCustomWinSocket* connection : connections)
            connection->dispose();
        QTcpServer* server = std::exchange(server_, nullptr);
        disconnect(server, nullptr, this, nullptr);
        server->close();
        maxConnections_ = 0;
        // It may be in the middle of delivering one of its own signals.
        accepting_.FreeDetached(server);
        return;
    }
    if (port_ < 0 || port_ > 65535) {
        const QString message = QStringLiteral("%1 is not a valid port number").arg(port_);
        throw ESocketError(message, {-1, message});
    }
    auto* server = new QTcpServer(this);
    // Clients that come all at once wait in the system's queue until they
    // are accepted; one past its length is turned away by the system. The
    // system cuts a longer request down to its own maximum.
    server->setListenBacklogSize(INT_MAX);
    if (!server->listen(QHostAddress::AnyIPv4, quint16(port_))) {
        const SocketErrorInfo cause{int(server->serverError()), server->errorString()};
        delete server;
        throw ESocketError(
            QStringLiteral("Cannot listen on port %1: %2").arg(port_).arg(cause.text), cause);
    }
    server_ = server;
    maxConnections_ = int32_t(std::min(SpareDescriptors(), INT32_MAX));
    refusing_ = false;
    connect(server, &QTcpServer::newConnection, this, [this] {
        const ReentryCount::Scope running(accepting_);
        accept();
    });
    connect(server, &QTcpServer::acceptError, this,
            [this, server](QAbstractSocket::SocketError error) {
                const ReentryCount::Scope running(accepting_);
                DeliverError(OnClientError, this, nullptr, eeAccept,
                             {int(error), server->errorString()});
            });
}

int32_t TServerSocket::LocalPort() const {
    return server_ ? int32_t(server_->serverPort()) : 0;
}

TCustomWinSocket* TServerSocket::Connections(int32_t Index) const {
    return Index >= 0 && Index < connections_.size() ? connections_[Index] : nullptr;
}

void TServerSocket::SetReadBufferSize(qint64 Bytes) {
    readLimit_ = Bytes;
    for (TCustomWinSocket* connection : connections_)
        connection->setReadLimit(Bytes);
}

void TServerSocket::accept() {
    const QPointer<QTcpServer> server(server_);
    while (server && server == server_) {
        QTcpSocket* socket = server->nextPendingConnection();
        if (!socket) break;
        if (connections_.size() >= maxConnections_) {
            refuse(socket);
            continue;
        }
        refusing_ = false;
        TCustomWinSocket::Hooks hooks;
        hooks.connected = [](TCustomWinSocket*) {};
        hooks.read = [this](TCustomWinSocket* s) { DeliverNotify(OnClientRead, this, s); };
        hooks.ended = [this](TCustomWinSocket* s) { ended(s); };
        hooks.error = [this](TCustomWinSocket* s, TErrorEvent kind, const SocketErrorInfo& cause) {
            DeliverError(OnClientError, this, s, kind, cause);
        };
        auto* connection = new TCustomWinSocket(this, std::move(hooks));
        connection->setReadLimit(readLimit_);
        connection->attach(socket, true);
        connections_.append(connection);
        DeliverNotify(OnClientConnect, this, connection);
    }
}

void TServerSocket::refuse(QTcpSocket* socket) {
    // Closed in order, not reset: a client that sees a reset before it has
    // seen its connection come up may take it for a failed attempt and try
    // again at once, over and over.
    socket->abort();
    delete socket;
    if (refusing_) return;
    refusing_ = true;
    DeliverNotify(OnClientRefused, this, nullptr);
}

void TServerSocket::ended(TCustomWinSocket* connection) {
    DeliverNotify(OnClientDisconnect, this, connection);
    // Unless the event closed the whole server, which has taken it already.
    if (connections_.removeOne(connection)) connection->dispose();
}
