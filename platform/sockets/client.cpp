/*
 * Drives one outgoing TCP connection from request to event. SetActive queues startAttempt, which
 * checks the port and then parses the numeric address or looks the host name up; connectTo hands a
 * new QTcpSocket to the one TCustomWinSocket, whose hooks raise the component's events. active_
 * means wanted, not connected: it is already true while an attempt is under way. attempt_ ties the
 * queued start and the look-up's answer to the request that made them, so a stale one does
 * nothing.
 */
#include "platform/sockets/client.h"

#include "platform/base/dialogs.h"
#include "platform/sockets/events.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

TClientSocket::TClientSocket() {
    TCustomWinSocket::Hooks hooks;
    hooks.connected = [this](TCustomWinSocket* s) { DeliverNotify(OnConnect, this, s); };
    hooks.read = [this](TCustomWinSocket* s) { DeliverNotify(OnRead, this, s); };
    hooks.ended = [this](TCustomWinSocket* s) {
        // Cleared before the event, so that a handler may call SetActive(true) to reconnect; with
        // it still true that call would return as no change.
        active_ = false;
        DeliverNotify(OnDisconnect, this, s);
    };
    hooks.error = [this](TCustomWinSocket* s, TErrorEvent kind, const SocketErrorInfo& cause) {
        DeliverError(OnError, this, s, kind, cause);
    };
    hooks.reset = [this](TCustomWinSocket* s, const SocketErrorInfo& cause) {
        DeliverError(OnError, this, s, eeDisconnect, cause);
    };
    socket_ = new TCustomWinSocket(this, std::move(hooks));
}

TClientSocket::~TClientSocket() = default;

void TClientSocket::SetAddress(const QByteArray& Value) {
    address_ = Value;
    host_.clear();
}

void TClientSocket::SetHost(const QByteArray& Value) {
    host_ = Value;
    address_.clear();
}

void TClientSocket::SetReadBufferSize(qint64 Bytes) {
    socket_->setReadLimit(Bytes);
}

void TClientSocket::SetActive(bool Value) {
    if (Value == active_) return;
    // Counts closings too: open, close, open from 0 gives 1, 2, 3, and of the two queued starts
    // only the one holding 3 runs.
    ++attempt_;
    active_ = Value;
    if (Value) {
        // Started from the event loop, so that no outcome, not even an
        // immediate refusal, is reported before this call has returned.
        const uint64_t attempt = attempt_;
        QMetaObject::invokeMethod(
            this,
            [this, attempt] {
                if (attempt == attempt_ && active_) startAttempt();
            },
            Qt::QueuedConnection);
        return;
    }
    // Read first, because drop() clears the state that Connected() reports.
    const bool wasUp = socket_->Connected();
    socket_->drop();
    if (wasUp) DeliverNotify(OnDisconnect, this, socket_);
}

void TClientSocket::startAttempt() {
    // Checked at full width, since the cast in connectTo would wrap 65536 to 0.
    if (port_ < 1 || port_ > 65535) {
        openFailed(QStringLiteral("%1 is not a valid port number").arg(port_));
        return;
    }
    if (host_.isEmpty()) {
        uint32_t address = 0;
        if (!ParseIPv4(address_, &address))
            openFailed(
                QStringLiteral("'%1' is not a valid address").arg(QString::fromLatin1(address_)));
        else
            connectTo(QHostAddress(address));
        return;
    }
    const uint64_t attempt = attempt_;
    LookUpHost(QString::fromLatin1(host_), this, [this, attempt](const QHostInfo& info) {
        if (attempt != attempt_ || !active_) return;
        // The first address with an IPv4 form wins; a failed look-up has an empty list and falls
        // through to openFailed.
        for (const QHostAddress& address : info.addresses()) {
            bool ok = false;
            const quint32 v4 = address.toIPv4Address(&ok);
            if (ok) {
                connectTo(QHostAddress(v4));
                return;
            }
        }
        openFailed(QStringLiteral("Host '%1' not found").arg(QString::fromLatin1(host_)));
    });
}

void TClientSocket::connectTo(const QHostAddress& address) {
    auto* socket = new QTcpSocket;
    // Attached before connecting, so that its signals are already wired when the outcome comes;
    // attach also closes any earlier socket.
    socket_->attach(socket, false);
    socket->connectToHost(address, quint16(port_));
}

void TClientSocket::openFailed(const QString& message) {
    active_ = false;
    ++attempt_;
    socket_->drop();
    // The handler may delete this component, so the box is shown only if it survived.
    QPointer<TClientSocket> self(this);
    DeliverNotify(OnDisconnect, this, socket_);
    if (self) ShowErrorBox(message);
}
