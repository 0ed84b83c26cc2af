#include "platform/comm/remote_port.h"

#include "platform/base/log.h"
#include "platform/comm/event.h"

#include <algorithm>
#include <sys/epoll.h>
#include <thread>
#include <unistd.h>

namespace comm {

namespace {

// What a server said before it hung up, as a user can read it: printable
// ASCII, blanks for the rest, at most a line.
QString saidBefore(const QByteArray& bytes) {
    QString text;
    for (const char c : bytes.left(120))
        text += c >= 0x20 && c < 0x7F ? QChar::fromLatin1(c) : QChar(' ');
    return text.simplified();
}

} // namespace

CommErrorInfo RemotePort::open(const QByteArray& name, std::shared_ptr<RemotePort>& port) {
    RemoteAddress address;
    QString why;
    CommErrorInfo error;
    int fd = -1;
    if (!parseRemoteName(name, address, why)) {
        error = ownError(ERROR_FILE_NOT_FOUND, why);
        error.device = QString::fromUtf8(name);
        return error;
    }
    // A port we have just closed (a connect that reopens it with new
    // settings) may still be held by the server for the old connection for
    // a moment: it is asked again for a while before it counts as in use.
    const auto until = std::chrono::steady_clock::now() + ReleaseWait;
    for (;;) {
        error = connectRemote(address, fd);
        if (!error.failed()) {
            std::shared_ptr<RemotePort> opened(new RemotePort(fd, address));
            error = opened->startIo(opened->fd_, EPOLLIN | EPOLLRDHUP | EPOLLET);
            if (!error.failed()) error = opened->negotiate();
            if (!error.failed()) {
                port = std::move(opened);
                break;
            }
            opened->close(false);
        }
        if (error.code != ERROR_ACCESS_DENIED || !closedRecently(address) ||
            std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    error.device = QString::fromUtf8(name);
    return error;
}

RemotePort::RemotePort(int fd, const RemoteAddress& address)
    : PortObject(QStringLiteral("Remote serial port %1").arg(address.text()),
                 QStringLiteral("server")),
      fd_(fd), address_(address), where_(address.text()) {}

RemotePort::~RemotePort() {
    close();
}

void RemotePort::close() {
    close(true);
}

void RemotePort::close(bool opened) {
    {
        std::lock_guard lock(mutex_);
        if (!beginClose()) return;
    }
    stopIo();
    ::close(fd_);
    if (opened) markClosed(address_);
    qCDebug(lcSerial).noquote() << QStringLiteral("Closed remote serial port %1").arg(where_);
}

template <class Done>
bool RemotePort::waitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds time,
                         Done done) {
    changed_.wait_for(lock, time, [&] { return done() || gone_ || closed_; });
    return done();
}

CommErrorInfo RemotePort::negotiate() {
    std::unique_lock lock(mutex_);
    control_ += client_.start();
    wakeIo();
    // A server that speaks Telnet answers at once; a plain TCP port says
    // nothing of the kind, ever.
    // A server whose port is in use (ser2net) greets, says so and hangs up
    // at once: a moment is given to that, so that such a port fails to open
    // instead of opening to be lost.
    if (waitFor(lock, NegotiateWait, [this] { return client_.controlDecided(); }))
        waitFor(lock, SettleWait, [] { return false; });
    if (gone_) {
        const QString said =
            saidBefore(link_ == Link::Deciding && client_.telnetSeen() ? decoded_ : raw_);
        CommErrorInfo error = ownError(
            ERROR_ACCESS_DENIED,
            QStringLiteral("%1 closed the connection at once").arg(where_) +
                (said.isEmpty() ? QString() : QStringLiteral(", saying \"%1\"").arg(said)));
        return error;
    }
    link_ = client_.telnetSeen() ? Link::Telnet : Link::Plain;
    const QByteArray& early = link_ == Link::Telnet ? decoded_ : raw_;
    input_.put(early.constData(), size_t(early.size()));
    raw_.clear();
    decoded_.clear();
    if (link_ == Link::Telnet)
        control_ += client_.takeOutput(); // answers already made
    else
        control_.clear(); // a plain link carries no Telnet at all
    wakeIo();
    qCDebug(lcSerial).noquote() << QStringLiteral("Opened remote serial port %1: %2")
                                       .arg(where_,
                                            client_.control() ? QStringLiteral("serial control")
                                            : link_ == Link::Telnet
                                                ? QStringLiteral("Telnet without serial control")
                                                : QStringLiteral("a plain link"));
    return CommErrorInfo();
}

bool RemotePort::control() {
    std::lock_guard lock(mutex_);
    return client_.control();
}

CommErrorInfo RemotePort::plainLink() const {
    return ownError(
        ERROR_NOT_SUPPORTED,
        QStringLiteral("%1 offers no serial control; connected as a plain link").arg(where_));
}

CommErrorInfo RemotePort::setState(const DCB& dcb) {
    LineSettings asked;
    if (CommErrorInfo error = lineFromDcb(dcb, asked); error.failed()) return error;
    std::unique_lock lock(mutex_);
    if (closed_) return ownError(ERROR_INVALID_HANDLE);
    countParity_ = dcb.fParity;
    outputFlow_ = asked.ctsFlow || asked.xonOut;
    if (!client_.control()) return plainLink();
    client_.askLine(asked);
    // DTR and RTS as the DCB has them; with CTS flow control the server's
    // port drives RTS itself.
    client_.setDtr(dcb.fDtrControl != DTR_CONTROL_DISABLE);
    if (!asked.ctsFlow) client_.setRts(dcb.fRtsControl != RTS_CONTROL_DISABLE);
    wakeIo();
    if (!silentServer_ && !waitFor(lock, AnswerWait, [this] { return client_.lineAnswered(); })) {
        // A server that answers nothing is not waited for again on this link.
        silentServer_ = !client_.anyAnswer();
        qCDebug(lcSerial).noquote()
            << QStringLiteral("Remote serial port %1: no full answer to the line settings")
                   .arg(where_);
    }
    const LineSettings got = client_.lineInEffect();
    if (sameLine(asked, got)) {
        qCDebug(lcSerial).noquote() << QStringLiteral("Remote serial port %1: line set to %2")
                                           .arg(where_, describeLine(got));
        return CommErrorInfo();
    }
    qCDebug(lcSerial).noquote() << QStringLiteral(
                                       "Remote serial port %1: asked %2, the server holds %3")
                                       .arg(where_, describeLine(asked), describeLine(got));
    return ownError(ERROR_INVALID_PARAMETER, describeRefusal(asked, got));
}

CommErrorInfo RemotePort::escape(DWORD func) {
    std::lock_guard lock(mutex_);
    if (closed_) return ownError(ERROR_INVALID_HANDLE);
    if (!client_.control()) return plainLink();
    switch (func) {
    case SETDTR:
    case CLRDTR:
        client_.setDtr(func == SETDTR);
        break;
    case SETRTS:
    case CLRRTS:
        client_.setRts(func == SETRTS);
        break;
    case SETBREAK:
    case CLRBREAK:
        client_.setBreak(func == SETBREAK);
        break;
    default:
        return ownError(ERROR_INVALID_PARAMETER);
    }
    wakeIo();
    return CommErrorInfo();
}

bool RemotePort::purgeDevice(DWORD flags) {
    // Bytes already on their way in the connection cannot be called back;
    // what the server still holds for its device is dropped.
    const bool receive = flags & PURGE_RXCLEAR, transmit = flags & PURGE_TXCLEAR;
    bool wake = false;
    if ((receive || transmit) && client_.control()) {
        client_.purge(receive, transmit);
        wake = true;
    }
    if (flags & PURGE_TXABORT) {
        ++aborts_;
        changed_.notify_all();
    }
    return wake;
}

CommErrorInfo RemotePort::modemStatus(DWORD& status) {
    std::lock_guard lock(mutex_);
    if (closed_) return ownError(ERROR_INVALID_HANDLE);
    if (!client_.control()) return plainLink();
    // The NOTIFY-MODEMSTATE bits of the lines are the MS_ bits.
    status = client_.modemState() & (MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON);
    return CommErrorInfo();
}

CommErrorInfo RemotePort::write(const void* buffer, DWORD count, DWORD& done) {
    using Clock = std::chrono::steady_clock;
    done = 0;
    std::unique_lock lock(mutex_);
    if (closed_) return ownError(ERROR_INVALID_HANDLE);
    const uint64_t limitMs = uint64_t(timeouts_.WriteTotalTimeoutMultiplier) * count +
                             timeouts_.WriteTotalTimeoutConstant;
    const Clock::time_point deadline =
        limitMs ? Clock::now() + std::chrono::milliseconds(limitMs) : Clock::time_point::max();
    const uint64_t aborts = aborts_;
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD taken = 0;
    for (;;) {
        if (taken < count && !gone_ && !sendQueue_.refusing()) {
            if (const DWORD room = sendQueue_.offer(bytes + taken, count - taken)) {
                taken += room;
                wakeIo();
            }
        }
        const bool sent = taken == count && sendQueue_.empty() && outSent_ == out_.size();
        if (sent || gone_ || closed_ || aborts != aborts_ || Clock::now() >= deadline) break;
        changed_.wait_until(lock,
                            std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
    }
    // What is still queued of it is not sent: a write has ended when it returns.
    const DWORD left = std::min(taken, sendQueue_.queued() + dataInFlight());
    if (!closed_ && sendQueue_.queued()) sendQueue_.clear();
    done = taken - left;
    return CommErrorInfo();
}

} // namespace comm
