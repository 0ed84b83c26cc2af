#include "platform/comm/remote_connect.h"

#include "platform/base/log.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace comm {

// Brackets a host that contains colons, so ::1 with port 7001 gives [::1]:7001. The text is also
// the registry key, with the host as it was typed: two spellings of one host count as two
// addresses.
QString RemoteAddress::text() const {
    const QString name = QString::fromUtf8(host);
    return (name.contains(QLatin1Char(':')) ? QLatin1Char('[') + name + QLatin1Char(']') : name) +
           QLatin1Char(':') + QString::number(port);
}

bool isRemoteName(const QByteArray& name) {
    return name.toLower().startsWith(RemoteScheme);
}

// Fills address only on success; on failure it stays as it was and error holds the text for the
// user.
bool parseRemoteName(const QByteArray& name, RemoteAddress& address, QString& error) {
    const QByteArray rest = name.mid(qsizetype(sizeof RemoteScheme - 1));
    QByteArray host, port;
    if (rest.startsWith('[')) { // an IPv6 address
        const qsizetype close = rest.indexOf(']');
        // For [::1]:7001 the bracket closes at index 4, so the host is the 3 characters from index
        // 1 and the port starts at index 6. Empty brackets, or no colon right after them, leave
        // both empty, which fails below.
        if (close > 1 && rest.mid(close + 1).startsWith(':')) {
            host = rest.mid(1, close - 1);
            port = rest.mid(close + 2);
        }
    } else if (const qsizetype colon = rest.lastIndexOf(':'); colon > 0) {
        host = rest.left(colon);
        port = rest.mid(colon + 1);
    }
    bool ok = false;
    const uint number = port.toUInt(&ok);
    // Digits only, five at most: 00080 passes as 80, while 007001 is refused for its length.
    const bool portDigits =
        !port.isEmpty() && port.size() <= 5 &&
        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    // A colon in the host is accepted only from brackets: in ::1:7001 the split at the last colon
    // would leave ::1, which could as well be part of a longer address.
    const bool hostClean = !host.isEmpty() && !host.contains('/') && !host.contains(' ') &&
                           !host.contains('@') && (!host.contains(':') || rest.startsWith('['));
    if (!isRemoteName(name) || !ok || !portDigits || number < 1 || number > 65535 || !hostClean) {
        error =
            QStringLiteral("%1 is no remote serial port: give rfc2217:// with a host and a port "
                           "from 1 to 65535, as in rfc2217://lab-server:7001")
                .arg(QString::fromUtf8(name));
        return false;
    }
    address.host = host;
    address.port = uint16_t(number);
    return true;
}

namespace {

using Clock = std::chrono::steady_clock;

// A connection tried in the background gives up after this.
constexpr auto AttemptLimit = std::chrono::seconds(30);
// A connection made in the background waits this long for the call that
// takes it; then it is closed, so that the server's port is free again.
constexpr auto ParkTime = std::chrono::seconds(2);
// A lost address is tried in the background while calls come at least
// this often (a reconnect loop); after a pause, a call waits as any open.
constexpr auto RetryWindow = std::chrono::seconds(10);
// How long after we closed a connection its server may still hold the port.
constexpr auto ReleaseTime = std::chrono::seconds(2);

// Shared by the connecting thread and the calls waiting on it, under its own mutex. Once done is
// set, fd >= 0 means a connection still to be taken; fd < 0 means it failed, expired or went to
// another call.
struct Attempt {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool taken = false;
    int fd = -1;
    CommErrorInfo error;
};

struct Registry {
    std::mutex mutex;
    std::map<QString, std::shared_ptr<Attempt>> running; // by address
    std::map<QString, Clock::time_point> lost;           // by address: the last try
    std::map<QString, Clock::time_point> closed;         // by address: when we closed it
};

Registry& registry() {
    // Never destroyed: attempts may still run while the program ends.
    static Registry* const instance = new Registry;
    return *instance;
}

CommErrorInfo failure(DWORD code, const QString& text, int error = 0) {
    CommErrorInfo info = ownError(code, text);
    info.error = error;
    return info;
}

QString errnoText(int error) {
    return errnoError(error, nullptr).text;
}

void tune(int fd) {
    const int on = 1;
    // Keystrokes go out at once; a peer gone without a word is noticed in
    // about half a minute, whether the link is idle or sending.
    const int idle = 10, interval = 5, count = 3;
    // In milliseconds, unlike the keepalive values above, which are in seconds.
    const unsigned userTimeout = 30000;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

// One address: 0 and the socket, or the errno.
int connectTo(const addrinfo& ai, Clock::time_point deadline, int& fd) {
    fd = ::socket(ai.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    int error = 0;
    if (::connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
        error = errno;
        // An interrupted connect goes on in the background just like one in progress, so both are
        // waited for with poll and not called again.
        while (error == EINPROGRESS || error == EINTR) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                error = ETIMEDOUT;
                break;
            }
            pollfd p{fd, POLLOUT, 0};
            // Waits in slices of a second at most; a slice that runs out, or a signal, leaves
            // error as it was, and the loop checks the deadline again.
            const int n = ::poll(&p, 1, int(std::min<int64_t>(left, 1000)));
            if (n < 0 && errno != EINTR) {
                error = errno;
                break;
            }
            if (n <= 0) continue;
            socklen_t size = sizeof error;
            // Writable only means that the connect is over. SO_ERROR tells how: 0 ends the loop as
            // connected, anything else is the reason it failed.
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
            break;
        }
    }
    if (error) {
        ::close(fd);
        fd = -1;
    }
    return error;
}

void run(RemoteAddress address, std::shared_ptr<Attempt> attempt) {
    const QString where = address.text();
    // One deadline for all addresses of the host, counted from before the lookup: after 12 s of
    // lookup, 18 s are left for all the connects together.
    const Clock::time_point deadline = Clock::now() + AttemptLimit;
    int fd = -1;
    CommErrorInfo error;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int found = getaddrinfo(address.host.constData(),
                                  QByteArray::number(address.port).constData(), &hints, &list);
    if (found != 0) {
        error = failure(
            ERROR_FILE_NOT_FOUND,
            QStringLiteral("The host %1 is not found (%2)")
                .arg(QString::fromUtf8(address.host), QString::fromLocal8Bit(gai_strerror(found))),
            found == EAI_SYSTEM ? errno : 0);
    } else {
        // With several addresses, the error of the last one tried picks the message.
        int last = 0;
        for (const addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next)
            last = connectTo(*ai, deadline, fd);
        freeaddrinfo(list);
        if (fd >= 0)
            tune(fd);
        else if (last == ECONNREFUSED)
            error =
                failure(ERROR_FILE_NOT_FOUND,
                        QStringLiteral("%1 refused the connection: no serial port server listens "
                                       "there")
                            .arg(where),
                        last);
        else if (last == ETIMEDOUT)
            error =
                failure(ERROR_GEN_FAILURE, QStringLiteral("No answer from %1").arg(where), last);
        else
            error = failure(ERROR_GEN_FAILURE,
                            QStringLiteral("%1 cannot be reached: %2").arg(where, errnoText(last)),
                            last);
    }
    std::unique_lock lock(attempt->mutex);
    attempt->done = true;
    attempt->fd = fd;
    attempt->error = error;
    attempt->changed.notify_all();
    if (fd < 0) return;
    // The wait releases the mutex, so a call can take the descriptor meanwhile. If none does, it
    // is closed here, and the -1 tells later calls that this attempt has expired.
    attempt->changed.wait_for(lock, ParkTime, [&] { return attempt->taken; });
    if (!attempt->taken) { // nobody came for it
        ::close(attempt->fd);
        attempt->fd = -1;
    }
}

} // namespace

CommErrorInfo connectRemote(const RemoteAddress& address, int& fd) {
    fd = -1;
    const QString key = address.text();
    Registry& r = registry();
    std::shared_ptr<Attempt> attempt;
    bool quick = false;
    {
        std::lock_guard lock(r.mutex);
        const Clock::time_point now = Clock::now();
        if (const auto lost = r.lost.find(key); lost != r.lost.end()) {
            // Each call in the window renews it: calls every 5 s stay quick however long the loss
            // lasts, while one after 12 s drops the entry and waits the full time.
            quick = now - lost->second < RetryWindow;
            if (quick)
                lost->second = now;
            else
                r.lost.erase(lost);
        }
        // An attempt still running, or one that connected and waits for a
        // taker, is this call's; a failed or expired one is over.
        if (const auto running = r.running.find(key); running != r.running.end()) {
            // The registry's mutex is locked before an attempt's, here and at the end. The
            // connecting thread takes only the attempt's, so the two cannot deadlock; keep that
            // order.
            std::lock_guard held(running->second->mutex);
            if (!running->second->done || running->second->fd >= 0)
                attempt = running->second;
            else
                r.running.erase(running);
        }
        if (!attempt) {
            attempt = std::make_shared<Attempt>();
            r.running[key] = attempt;
            // The thread gets its own copy of the address and its own share of the attempt, so
            // both outlive this call and the registry entry.
            std::thread(run, address, attempt).detach();
        }
    }
    const std::chrono::milliseconds wait = quick ? RetryWait : ConnectWait;
    {
        // The registry is not locked during the wait, so calls for other addresses go on.
        std::unique_lock held(attempt->mutex);
        attempt->changed.wait_for(held, wait, [&] { return attempt->done; });
    }
    std::lock_guard lock(r.mutex);
    std::lock_guard held(attempt->mutex);
    if (!attempt->done) {
        // It goes on: the next call takes it, if it connects in time.
        if (quick)
            return failure(
                ERROR_GEN_FAILURE,
                QStringLiteral("No answer yet from %1; trying again in the background").arg(key));
        return failure(ERROR_GEN_FAILURE, QStringLiteral("No answer from %1 within %2 s")
                                              .arg(key)
                                              .arg(ConnectWait.count() / 1000));
    }
    // Another call may have replaced the entry while this one waited, so only this attempt's own
    // entry is removed.
    if (const auto running = r.running.find(key);
        running != r.running.end() && running->second == attempt)
        r.running.erase(running);
    // No descriptor and no error means that it did connect, but another call took it or it was
    // parked too long.
    if (attempt->fd < 0)
        return attempt->error.failed()
                   ? attempt->error
                   : failure(ERROR_GEN_FAILURE, QStringLiteral("No answer from %1").arg(key));
    // The descriptor now belongs to the caller. The -1 keeps a second call on the same attempt
    // from getting it too, and taken keeps the thread from closing it.
    fd = std::exchange(attempt->fd, -1);
    attempt->taken = true;
    attempt->changed.notify_all();
    r.lost.erase(key);
    return CommErrorInfo();
}

// From now on, connectRemote calls to this address wait only RetryWait, as long as they keep
// coming within RetryWindow.
void markLost(const RemoteAddress& address) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.lost[address.text()] = Clock::now();
}

void markClosed(const RemoteAddress& address) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.closed[address.text()] = Clock::now();
}

bool closedRecently(const RemoteAddress& address) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto closed = r.closed.find(address.text());
    if (closed == r.closed.end()) return false;
    // Closed 1.5 s ago gives true; after 3 s the entry has served its time and is removed.
    if (Clock::now() - closed->second < ReleaseTime) return true;
    r.closed.erase(closed);
    return false;
}

} // namespace comm
