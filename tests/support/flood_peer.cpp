/*
 * Listens on a loopback port and serves one client from a thread that the constructor starts. The
 * thread publishes the client's socket through an atomic, and the destructor sets a stop flag and
 * shuts the sockets down to end it. The thread closes no socket itself.
 */
#include "tests/support/flood_peer.h"

#include <algorithm>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

FloodPeer::FloodPeer(QByteArray block, Options options)
    : block_(std::move(block)), options_(options) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 1);
    socklen_t size = sizeof a;
    // Binding with port 0 lets the system choose, so the number is read back here.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

FloodPeer::~FloodPeer() {
    stop_ = true;
    // Wakes a thread waiting for its client or blocked in a send.
    shutdown(listener_, SHUT_RDWR);
    if (const int s = client_.load(); s >= 0) shutdown(s, SHUT_RDWR);
    // Closing waits for the join, so the thread cannot use a descriptor number that has been given
    // out again.
    thread_.join();
    if (const int s = client_.load(); s >= 0) close(s);
    close(listener_);
}

void FloodPeer::run() {
    const int s = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) return;
    client_ = s;
    // The thread stores the client and then reads the flag, while the destructor does the reverse,
    // so at least one of them shuts the socket down.
    if (stop_) shutdown(s, SHUT_RDWR); // the destructor came first
    const auto start = std::chrono::steady_clock::now();
    int64_t sent = 0;
    qsizetype at = 0; // where in the block the next send starts: a partial send keeps its place
    while (!stop_ && (options_.total == 0 || sent < options_.total) && !block_.isEmpty()) {
        if (options_.bytesPerSecond > 0) {
            const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start;
            // At 1000 bytes per second, half a second in, sending pauses once 500 bytes have gone.
            if (double(sent) >= since.count() * options_.bytesPerSecond) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
        }
        size_t n = size_t(block_.size() - at);
        // Trims the last send: a total of 10 with a block of 4 goes as 4, 4 and 2 when no send is
        // partial.
        if (options_.total > 0) n = size_t(std::min<int64_t>(int64_t(n), options_.total - sent));
        const ssize_t w = send(s, block_.constData() + at, n, MSG_NOSIGNAL);
        if (w <= 0) break;
        sent += w;
        at = (at + qsizetype(w)) % block_.size();
    }
    if (options_.total > 0 && sent >= options_.total) shutdown(s, SHUT_WR); // all of it: the end
}
