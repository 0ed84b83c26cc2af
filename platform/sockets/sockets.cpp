#include "platform/sockets/sockets.h"

#include "platform/base/dialogs.h"
#include "platform/sockets/events.h"

#include <QEvent>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace {

bool& failNextRead() {
    static bool fail = false;
    return fail;
}

SocketErrorInfo& lastError() {
    static SocketErrorInfo error;
    return error;
}

// The peer's address as dotted IPv4 text, also when the system reports it
// in its IPv4-mapped IPv6 form.
QByteArray ipv4Text(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString().toLatin1() : address.toString().toLatin1();
}

// One look-up's answer on its way to its receiver. It belongs to the
// receiver, so an answer that comes after the receiver is gone reaches
// nothing. (A slot by name: with a functor, a look-up still under way when
// the program ends leaves Qt's record of it unfreed.)
class HostLookup : public QObject {
    Q_OBJECT
public:
    HostLookup(QObject* receiver, std::function<void(const QHostInfo&)> answer)
        : QObject(receiver), answer_(std::move(answer)) {}

public slots:
    void answered(const QHostInfo& info) {
        deleteLater();
        answer_(info);
    }

private:
    std::function<void(const QHostInfo&)> answer_;
};

} // namespace

bool ParseIPv4(const QByteArray& Text, uint32_t* Address) {
    const QList<QByteArray> parts = Text.split('.');
    if (parts.size() != 4) return false;
    uint32_t value = 0;
    for (const QByteArray& part : parts) {
        if (part.isEmpty() || part.size() > 3) return false;
        uint32_t number = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            number = number * 10 + uint32_t(c - '0');
        }
        if (number > 255) return false;
        value = (value << 8) | number;
    }
    if (Address) *Address = value;
    return true;
}

void LookUpHost(const QString& Name, QObject* Receiver,
                std::function<void(const QHostInfo&)> Answer) {
    auto* lookup = new HostLookup(Receiver, std::move(Answer));
    QHostInfo::lookupHost(Name, lookup, SLOT(answered(QHostInfo)));
}

SocketErrorInfo LastSocketError() {
    return lastError();
}

void FailNextSocketRead() {
    failNextRead() = true;
}

void DeliverNotify(const TSocketNotifyEvent& Handler, QObject* Sender, TCustomWinSocket* Socket) {
    if (!Handler) return;
    // A copy: the handler may rebind the event while it runs.
    const TSocketNotifyEvent handler = Handler;
    RunHandler([&] { handler(Sender, Socket); });
}

void DeliverError(const TSocketErrorEvent& Handler, QObject* Sender, TCustomWinSocket* Socket,
                  TErrorEvent ErrorEvent, const SocketErrorInfo& Cause) {
    lastError() = Cause;
    int code = 10000 + int(ErrorEvent);
    if (Handler) {
        const TSocketErrorEvent handler = Handler;
        RunHandler([&] { handler(Sender, Socket, ErrorEvent, code); });
    }
    if (code != 0) ShowErrorBox(QStringLiteral("Socket error %1: %2").arg(code).arg(Cause.text));
}

TCustomWinSocket::TCustomWinSocket(QObject* Component, Hooks hooks)
    : QObject(Component), hooks_(std::move(hooks)) {}

TCustomWinSocket::~TCustomWinSocket() {
    drop();
}

// Runs one of the component's hooks, which may run any code of the program.
template <class F> void TCustomWinSocket::call(F&& hook) {
    const ReentryCount::Scope running(busy_);
    hook();
}

// Closes without any event and frees this connection, now or, when it is in
// the middle of one of its own events, from the event loop.
void TCustomWinSocket::dispose() {
    drop();
    busy_.Free(this);
}

void TCustomWinSocket::attach(QTcpSocket* socket, bool alreadyUp) {
    drop();
    socket_ = socket;
    socket->setParent(this);
    socket->setReadBufferSize(readLimit_);
    // Busy for the whole of each signal: the socket must outlive its own
    // signals, whatever they lead to.
    connect(socket, &QTcpSocket::connected, this, [this] {
        call([&] {
            markUp();
            hooks_.connected(this);
        });
    });
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        call([&] {
            if (up_ && !peerGone_) hooks_.read(this);
        });
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] { call([&] { peerLeft(); }); });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { call([&] { socketError(int(error)); }); });
    if (alreadyUp) markUp();
}

void TCustomWinSocket::markUp() {
    up_ = true;
    peerGone_ = false;
    aborted_ = false;
    if (hooks_.reset) watchForReset();
    address_ = ipv4Text(socket_->peerAddress());
    host_.clear();
    // Looked up once, in the background: asking the system for a name can
    // take seconds, and the status display asks for it many times a second.
    // An answer that comes after the connection is gone, or that was asked
    // for an earlier connection, touches nothing.
    const uint64_t generation = generation_;
    LookUpHost(QString::fromLatin1(address_), this, [this, generation](const QHostInfo& info) {
        const QString name = info.hostName();
        if (generation == generation_ && info.error() == QHostInfo::NoError &&
            name.toLatin1() != address_)
            host_ = name.toLatin1();
    });
}

// Qt reads a reset connection as one the peer closed in order: its read
// takes ECONNRESET for the end of the data, and closes the descriptor. So the
// connection's state is looked at just before each of Qt's reads, from its
// read notifier: a connection the system has closed (TCP_CLOSE) while Qt
// still holds it was reset; one the peer closed in order is still open on
// this side (CLOSE_WAIT).
void TCustomWinSocket::watchForReset() {
    for (QSocketNotifier* notifier : socket_->findChildren<QSocketNotifier*>())
        if (notifier->type() == QSocketNotifier::Read) notifier->installEventFilter(this);
}

bool TCustomWinSocket::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::SockAct && up_ && !aborted_ && socket_) {
        tcp_info info{};
        socklen_t size = sizeof info;
        const int fd = int(socket_->socketDescriptor());
        if (fd >= 0 && getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
            info.tcpi_state == TCP_CLOSE)
            aborted_ = true;
    }
    return QObject::eventFilter(watched, event);
}

void TCustomWinSocket::setReadLimit(qint64 bytes) {
    readLimit_ = bytes;
    if (socket_) socket_->setReadBufferSize(bytes);
}

// Closes without any event. What the system has already taken is still
// delivered to the peer.
void TCustomWinSocket::drop() {
    ++generation_;
    up_ = false;
    peerGone_ = false;
    aborted_ = false;
    address_.clear();
    host_.clear();
    if (QTcpSocket* socket = socket_) {
        socket_ = nullptr;
        disconnect(socket, nullptr, this, nullptr);
        if (socket->state() == QAbstractSocket::ConnectedState) socket->flush();
        socket->abort();
        // It may be in the middle of delivering one of its own signals.
        busy_.FreeDetached(socket);
    }
}

// The layer closes the connection itself; the component hears of it.
void TCustomWinSocket::finish() {
    const bool reset = aborted_ && hooks_.reset;
    drop();
    if (reset) {
        const SocketErrorInfo cause{
            QAbstractSocket::RemoteHostClosedError,
            QString::fromStdString(std::generic_category().message(ECONNRESET))};
        call([&] { hooks_.reset(this, cause); });
    } else {
        call([&] { hooks_.ended(this); });
    }
}

void TCustomWinSocket::peerLeft() {
    if (!up_) return;
    peerGone_ = true;
    // What arrived before the peer closed is read before the closing is
    // reported; a reader that has no room for it now takes it later, and the
    // closing waits for that.
    if (ReceiveLength() > 0) {
        const QPointer<TCustomWinSocket> self(this);
        call([&] { hooks_.read(this); });
        if (!self) return;
    }
    if (up_ && peerGone_ && ReceiveLength() == 0) finish();
}

void TCustomWinSocket::socketError(int error) {
    // The peer's closing, orderly or not, arrives as the socket's
    // disconnection.
    if (error == QAbstractSocket::RemoteHostClosedError) return;
    const SocketErrorInfo cause{error, socket_ ? socket_->errorString() : QString()};
    const TErrorEvent kind = up_ ? eeDisconnect : eeConnect;
    call([&] { hooks_.error(this, kind, cause); });
}

void TCustomWinSocket::closeLater() {
    const uint64_t generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == generation_ && socket_) finish();
        },
        Qt::QueuedConnection);
}

int32_t TCustomWinSocket::SendText(const QByteArray& Text) {
    if (!up_ || peerGone_ || !socket_) return -1;
    return int32_t(socket_->write(Text));
}

int32_t TCustomWinSocket::ReceiveLength() const {
    if (!up_ || !socket_) return 0;
    return int32_t(qMin<qint64>(socket_->bytesAvailable(), INT32_MAX));
}

int32_t TCustomWinSocket::ReceiveBuf(char* Buf, int32_t Count) {
    if (!up_ || !socket_) return -1;
    qint64 got = -1;
    if (failNextRead())
        failNextRead() = false;
    else
        got = socket_->read(Buf, qMax<int32_t>(Count, 0));
    if (got < 0) {
        const QPointer<TCustomWinSocket> self(this);
        call([&] {
            hooks_.error(this, eeReceive, {-1, QStringLiteral("The connection could not be read")});
        });
        if (self) closeLater();
        return -1;
    }
    // The last bytes of a peer that has closed are taken: now the closing
    // can be reported, after this read's bytes have been handed on.
    if (peerGone_ && socket_->bytesAvailable() == 0) closeLater();
    return int32_t(got);
}

#include "sockets.moc"
