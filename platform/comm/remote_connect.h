#pragma once
// Where a serial port on another machine is ("rfc2217://host:port") and the
// TCP connection to it. The name lookup and the connect run on a thread of
// their own, so that whoever opens the port (the GUI thread, from the
// connection dialog) waits a bounded time, never a name server's or a
// dead host's.

#include "platform/comm/error.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>

namespace comm {

// The scheme that marks a device name as a remote serial port.
inline constexpr char RemoteScheme[] = "rfc2217://";

struct RemoteAddress {
    QByteArray host; // a name, an IPv4 address, or an IPv6 address without its brackets
    uint16_t port = 0;
    // "host:port" ("[::1]:7001"), as messages name it.
    QString text() const;
};

// True for a name that begins with the scheme (in any case).
bool isRemoteName(const QByteArray& name);
// "rfc2217://host:port", the port from 1 to 65535, an IPv6 address in
// brackets; false for anything else, with why (a sentence) in error.
bool parseRemoteName(const QByteArray& name, RemoteAddress& address, QString& error);

// How long an open waits for the connection: a host that does not answer
// in this time is reported as one that cannot be reached.
constexpr std::chrono::milliseconds ConnectWait{5000};
// How long an open waits while a lost connection is tried again (see
// connectRemote): short, so that a reconnect loop never holds its caller.
constexpr std::chrono::milliseconds RetryWait{100};

// A connected TCP socket to the address (non-blocking, without delay for
// small writes, with keep-alives so that a dead peer is noticed), or the
// failure with the cause in words ("no such host", "refused", "no answer
// within 5 s"), the address named. Waits at most ConnectWait. After
// markLost for the same address, and while it is tried again at least
// every few seconds, each call waits at most RetryWait instead: a
// connection that takes longer goes on in the background and is handed to
// the next call that comes while it is fresh.
CommErrorInfo connectRemote(const RemoteAddress& address, int& fd);
// A connection to the address went away: it is tried again in the background.
void markLost(const RemoteAddress& address);
// We ended a connection to the address; for a moment after, the server may
// still hold its port for it (ser2net says "Port already in use").
void markClosed(const RemoteAddress& address);
bool closedRecently(const RemoteAddress& address);

} // namespace comm
