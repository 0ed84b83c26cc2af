#pragma once
// The server socket component: listens on one port on every local IPv4
// address and keeps the connections it accepted, in arrival order, with the
// four client events (OnClientConnect, OnClientRead, OnClientDisconnect,
// OnClientError).

#include "platform/base/reentry.h"
#include "platform/sockets/sockets.h"

#include <QList>

class QTcpServer;
class QTcpSocket;

class TServerSocket : public QObject {
public:
    explicit TServerSocket(QObject* Owner);
    ~TServerSocket() override; // closes without any event

    bool Active() const { return server_ != nullptr; }
    // True: listens on Port (0: a free port the system picks) with the
    // longest queue of waiting clients the system allows; throws an
    // ESocketError with the reason and its cause when it cannot (port in use,
    // outside 0 to 65535). False: closes the listening socket and every accepted
    // connection, without any event.
    void SetActive(bool Value);

    int32_t Port() const { return port_; }
    void SetPort(int32_t Value) { port_ = Value; }
    // The port actually listened on; 0 when not active.
    int32_t LocalPort() const;

    // An accepted connection is listed before OnClientConnect runs and taken
    // out only after OnClientDisconnect has run. 0 is the oldest still listed.
    // A client that resets its connection ends it as an orderly closing does
    // (OnClientDisconnect, no error): one abrupt client must not bring down
    // the others.
    int32_t ActiveConnections() const { return int32_t(connections_.size()); }
    TCustomWinSocket* Connections(int32_t Index) const;

    // The most connections it keeps: what the process may still open when
    // listening begins, less a reserve for the rest of the program
    // (descriptors.h). A client past it is closed at once, so that no peer
    // can take the last descriptors; OnClientRefused runs for the first one
    // refused since listening began or a client was last accepted, once
    // however many follow. 0 when not active.
    int32_t MaxConnections() const { return maxConnections_; }

    // As TClientSocket::SetReadBufferSize, for every connection.
    void SetReadBufferSize(qint64 Bytes);

    TSocketNotifyEvent OnClientConnect;
    TSocketNotifyEvent OnClientRead;
    TSocketNotifyEvent OnClientDisconnect;
    // Also for a failed accept (eeAccept), with no connection.
    TSocketErrorEvent OnClientError;
    // With no connection.
    TSocketNotifyEvent OnClientRefused;

private:
    void accept();
    void refuse(QTcpSocket* socket);
    void ended(TCustomWinSocket* connection);

    QTcpServer* server_ = nullptr;
    QList<TCustomWinSocket*> connections_;
    int32_t port_ = 0;
    int32_t maxConnections_ = 0;
    bool refusing_ = false; // refused a client, and has accepted none since
    qint64 readLimit_ = 0;
    ReentryCount accepting_; // the listening socket's signals running
};
