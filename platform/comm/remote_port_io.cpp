// The connection of a remote serial port seen from its thread: read and
// decoded into the input queue, the commands and the send queue coded and
// written as the connection takes them.
#include "platform/comm/remote_port.h"

#include "platform/base/log.h"

#include <algorithm>
#include <cerrno>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace comm {
namespace {

// The most data coded for the socket at once: commands never wait behind
// more than this.
constexpr qsizetype OutPiece = 16 * 1024;

} // namespace

DWORD RemotePort::socketQueued(int fd) {
    int queued = 0;
    if (ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return DWORD(queued);
}

ssize_t RemotePort::readDevice(char* into, size_t room) {
    return ::recv(fd_, into, room, MSG_DONTWAIT);
}

void RemotePort::readFailed(ssize_t result, int error) {
    hangUp(result == 0 ? QStringLiteral("the server closed the connection")
                       : errnoError(result < 0 ? error : EIO, "recv").describe());
}

size_t RemotePort::heldAside() {
    // While deciding, what came waits beside the queue, which takes it once
    // the link is known: it counts against the room.
    return link_ == Link::Deciding ? size_t(raw_.size()) : 0;
}

void RemotePort::takeIn(const char* bytes, size_t count, bool purged) {
    QByteArray data;
    switch (link_) {
    case Link::Deciding:
        raw_.append(bytes, qsizetype(count));
        client_.receive(bytes, count, decoded_);
        changed_.notify_all();
        return;
    case Link::Telnet:
        client_.receive(bytes, count, data);
        break;
    case Link::Plain:
        data = QByteArray::fromRawData(bytes, qsizetype(count));
        break;
    }
    const uint8_t line = client_.takeLineErrors();
    if (line & rfc2217::LineBreak) errors_ |= CE_BREAK;
    if (line & rfc2217::LineFraming) errors_ |= CE_FRAME;
    if ((line & rfc2217::LineParity) && countParity_) errors_ |= CE_RXPARITY;
    if (line & rfc2217::LineOverrun) errors_ |= CE_OVERRUN;
    changed_.notify_all(); // answers may have come
    // A purge made while these bytes were read drops them; the Telnet in
    // them has counted all the same.
    if (purged || data.isEmpty()) return;
    deliver(data.constData(), size_t(data.size()));
}

void RemotePort::hangUp(const QString& cause) {
    std::lock_guard lock(mutex_);
    goneNow(cause);
}

void RemotePort::goneNow(const QString& cause) {
    if (!markGone()) return;
    if (link_ != Link::Deciding) markLost(address_); // tried again in the background
    qCDebug(lcSerial).noquote()
        << QStringLiteral("Remote serial port %1 went away: %2").arg(where_, cause);
}

void RemotePort::changed() {
    changed_.notify_all();
}

bool RemotePort::nextOutput() {
    out_.clear();
    outSent_ = 0;
    outData_ = 0;
    // Commands first, data after; neither while the server has suspended us.
    if (link_ == Link::Plain) control_.clear();
    if (link_ != Link::Plain && !client_.suspended()) {
        control_ += client_.takeOutput();
        if (!control_.isEmpty()) {
            out_ = std::exchange(control_, QByteArray());
            return true;
        }
    }
    if (link_ == Link::Deciding || sendQueue_.empty() || client_.suspended()) return false;
    const QByteArrayView head = sendQueue_.head();
    const qsizetype n = std::min(head.size(), OutPiece);
    if (link_ == Link::Telnet)
        client_.encode(head.data(), size_t(n), out_);
    else
        out_.append(head.data(), n);
    sendQueue_.advance(n);
    outData_ = DWORD(n);
    return true;
}

void RemotePort::pumpOutput() {
    bool wrote = false;
    while (outSent_ < out_.size() || nextOutput()) {
        // Never blocks: what the connection does not take now waits for
        // EPOLLOUT. A piece is always finished before the next begins, so
        // a command never lands inside a coded pair.
        const ssize_t r = ::send(fd_, out_.constData() + outSent_, size_t(out_.size() - outSent_),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (r > 0) {
            outSent_ += r;
            wrote = wrote || outData_ > 0;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        goneNow(errnoError(r < 0 ? errno : EIO, "send").describe());
        return;
    }
    afterPump(wrote, outSent_ < out_.size());
}

DWORD RemotePort::outputHeld() {
    return socketQueued(fd_);
}

DWORD RemotePort::dataInFlight() {
    return outSent_ < out_.size() ? outData_ : 0;
}

bool RemotePort::pieceInFlight() {
    return outSent_ < out_.size();
}

bool RemotePort::outputHeldBack() {
    return outputFlow_ || client_.suspended();
}

} // namespace comm
