#pragma once
// How long a window leaves a window manager's ping unanswered. A thread of
// its own sends the window _NET_WM_PING, as a window manager does, waits for
// the answer on the root window, waits 20 ms, and sends the next. The program
// answers from its event loop, so each round trip is how long that loop was
// busy with something else.

#include <QString>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class WindowPing {
public:
    WindowPing(const QString& display, unsigned long window);
    ~WindowPing(); // stops
    WindowPing(const WindowPing&) = delete;
    WindowPing& operator=(const WindowPing&) = delete;

    // Stops pinging; a ping still unanswered counts with its age.
    void stop();
    bool ok() const { return ok_; }

    struct Figures {
        int count = 0;
        double maxMs = 0;
        double medianMs = 0;
    };
    // The pings that were out at some time between the two moments (Now()).
    Figures between(double from, double to) const;

private:
    void run(const QString& display, unsigned long window);

    struct Round {
        double sent, ms;
    };
    std::atomic<bool> stop_{false};
    std::atomic<bool> ok_{true};
    mutable std::mutex mutex_;
    std::vector<Round> rounds_;
    std::thread thread_;
};
