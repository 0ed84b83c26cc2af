/*
 * Opens a batch of non-blocking sockets and starts their connects back to back, then judges each
 * by polling and by peeking at its input. The counting methods keep no results between calls, so
 * each answer describes the sockets at that moment.
 */
#include "tests/support/raw_clients.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RawClients::RawClients(quint16 port, int count) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0) {
            failed_ = true;
            break;
        }
        // Stored before connecting, so the destructor closes the socket however the attempt turns
        // out.
        fds_.push_back(s);
        if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
            errno != EINPROGRESS)
            failed_ = true;
    }
}

RawClients::~RawClients() {
    for (int s : fds_)
        close(s);
}

int RawClients::connected(int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    int up = 0;
    std::vector<pollfd> waiting;
    for (int s : fds_)
        waiting.push_back({s, POLLOUT, 0});
    while (!waiting.empty() && !deadline.hasExpired()) {
        if (poll(waiting.data(), waiting.size(), 50) < 0) break;
        std::vector<pollfd> still;
        for (const pollfd& p : waiting) {
            // Sockets without an event go into the next round; the others are judged once and
            // leave the list.
            if (!p.revents) {
                still.push_back({p.fd, POLLOUT, 0});
                continue;
            }
            int error = 0;
            socklen_t size = sizeof error;
            // Being writable does not prove success, because a refused connect wakes poll too.
            // SO_ERROR holds the outcome, 0 when connected.
            getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &size);
            up += error == 0 && !(p.revents & (POLLERR | POLLHUP));
        }
        waiting.swap(still);
    }
    return up;
}

int RawClients::stillOpen() const {
    int open = 0;
    for (int s : fds_) {
        char byte;
        // Peeking leaves the data in place, so repeated counts do not disturb each other. A socket
        // with unread data returns 1 and counts neither here nor as closed.
        open += recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 &&
                (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return open;
}

int RawClients::closedByServer() const {
    int closed = 0;
    for (int s : fds_) {
        char byte;
        const ssize_t n = recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        // A result of 0 is the server's orderly end; a reset shows as ECONNRESET.
        closed += n == 0 || (n < 0 && errno == ECONNRESET);
    }
    return closed;
}
