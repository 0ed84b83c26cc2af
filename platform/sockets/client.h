#pragma once
// The client socket component: one non-blocking TCP connection to a host and
// port, with its four events (OnConnect, OnRead, OnDisconnect, OnError).

#include "platform/sockets/sockets.h"

class QHostAddress;

class TClientSocket : public QObject {
public:
    TClientSocket();
    ~TClientSocket() override; // closes without any event

    bool Active() const { return active_; }
    // True: starts a connection attempt with the current settings in the
    // background and returns at once; its outcome arrives as events (OnConnect,
    // or OnError with eeConnect). When the attempt cannot even start (a host
    // name that is not found, a port outside 1 to 65535, an address that is not
    // one) the layer closes it itself: OnDisconnect, then its own error box.
    // False: closes; when the connection was up, OnDisconnect has run before
    // this returns. An attempt or a closing that the layer made reports nothing.
    // A connection the peer resets ends with OnError (eeDisconnect, "Connection
    // reset by peer") once what came before the reset has been read; the
    // layer has closed it by then, and no OnDisconnect follows.
    void SetActive(bool Value);

    // A numeric IPv4 address (see ParseIPv4). Setting it clears Host.
    QByteArray Address() const { return address_; }
    void SetAddress(const QByteArray& Value);
    // A host name, looked up in the background when the attempt starts; only
    // its IPv4 addresses count. Setting it clears Address.
    QByteArray Host() const { return host_; }
    void SetHost(const QByteArray& Value);
    int32_t Port() const { return port_; }
    void SetPort(int32_t Value) { port_ = Value; }

    // The connection; the same object for the component's whole life.
    TCustomWinSocket* Socket() const { return socket_; }

    // At most this many received bytes wait inside the layer (0: no limit);
    // beyond that the system holds them and the peer is slowed down.
    void SetReadBufferSize(qint64 Bytes);

    TSocketNotifyEvent OnConnect;
    TSocketNotifyEvent OnRead;
    TSocketNotifyEvent OnDisconnect;
    TSocketErrorEvent OnError;

private:
    void startAttempt();
    void connectTo(const QHostAddress& address);
    void openFailed(const QString& message);

    TCustomWinSocket* socket_;
    bool active_ = false;
    uint64_t attempt_ = 0; // tells a late answer from the current attempt
    QByteArray address_;
    QByteArray host_;
    int32_t port_ = 0;
};
