#pragma once
// A TCP peer on 127.0.0.1 that floods the one client it takes: it listens on
// a free port and, from a thread of its own, sends a block over and over,
// as fast as the client takes it or at a pace, until a total has gone (the
// connection is then ended in order), the client goes, or the peer is
// destroyed. Plain sockets: it needs no event loop, so it keeps sending
// while the test's thread is busy in the window.

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <thread>

class FloodPeer {
public:
    struct Options {
        int64_t total = 0;         // bytes to send; 0: until stopped
        double bytesPerSecond = 0; // 0: as fast as the client takes them
    };
    explicit FloodPeer(QByteArray block, Options options);
    explicit FloodPeer(QByteArray block) : FloodPeer(std::move(block), Options{}) {}
    ~FloodPeer(); // stops sending and closes
    FloodPeer(const FloodPeer&) = delete;
    FloodPeer& operator=(const FloodPeer&) = delete;

    quint16 port() const { return port_; }

private:
    void run();

    const QByteArray block_;
    const Options options_;
    int listener_ = -1;
    std::atomic<int> client_{-1};
    std::atomic<bool> stop_{false};
    quint16 port_ = 0;
    std::thread thread_;
};
