/*
 * Times how long an X window takes to answer pings, from a thread with its own display connection.
 * The thread sends one ping at a time and stores each round under a mutex, which between() also
 * takes to pick rounds and sum them up. stop() sets a flag the thread looks at in its loops, then
 * joins it.
 */
#include "bench/flood/window_ping.h"

#include "bench/flood/process_watch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <poll.h>

// The thread is the last member declared, so the flags, the mutex and the list exist before run()
// uses them.
WindowPing::WindowPing(const QString& display, unsigned long window)
    : thread_([this, display, window] { run(display, window); }) {}

WindowPing::~WindowPing() {
    stop();
}

void WindowPing::stop() {
    stop_ = true;
    // The check lets the destructor call this again after an explicit stop.
    if (thread_.joinable()) thread_.join();
}

void WindowPing::run(const QString& displayName, unsigned long window) {
    Display* display = XOpenDisplay(displayName.toLocal8Bit().constData());
    if (!display) {
        // Set on the thread, so ok() is settled only once stop() has returned.
        ok_ = false;
        return;
    }
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    const Window root = DefaultRootWindow(display);
    // The answer goes to the root window, sent with StructureNotify and
    // SubstructureRedirect; with no window manager, a client that selects the
    // former on the root gets it.
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    for (unsigned long seq = 1; !stop_; ++seq) {
        XEvent out{};
        out.xclient.type = ClientMessage;
        out.xclient.window = window;
        out.xclient.message_type = protocols;
        out.xclient.format = 32;
        out.xclient.data.l[0] = long(ping);
        // The number sits in the timestamp's place, which the answer carries back, so an answer is
        // matched to its own ping.
        out.xclient.data.l[1] = long(seq);
        out.xclient.data.l[2] = long(window);
        const double sent = Now();
        XSendEvent(display, window, False, NoEventMask, &out);
        XFlush(display);
        bool answered = false;
        while (!answered && !stop_) {
            // Xlib may already hold events it has read from the socket, which poll would not
            // report, so the queue is emptied first. The 5 ms limit is there to notice a stop; an
            // arriving answer wakes poll sooner.
            while (!answered && XPending(display)) {
                XEvent in;
                XNextEvent(display, &in);
                answered = in.type == ClientMessage && in.xclient.window == root &&
                           in.xclient.message_type == protocols &&
                           Atom(in.xclient.data.l[0]) == ping &&
                           (unsigned long)in.xclient.data.l[1] == seq;
            }
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            if (!answered) poll(&p, 1, 5);
        }
        {
            const std::lock_guard lock(mutex_);
            rounds_.push_back({sent, (Now() - sent) * 1000});
        }
        if (!answered) break;
        // 20 ms in four pieces, so that a stop is noticed within about 5 ms.
        for (int i = 0; i < 4 && !stop_; ++i)
            poll(nullptr, 0, 5);
    }
    XCloseDisplay(display);
}

WindowPing::Figures WindowPing::between(double from, double to) const {
    std::vector<double> ms;
    {
        const std::lock_guard lock(mutex_);
        // A ping sent at 9.9 s and answered after 250 ms counts for a range from 10 s, with its
        // full 250 ms.
        for (const Round& r : rounds_)
            if (r.sent + r.ms / 1000 >= from && r.sent <= to) ms.push_back(r.ms);
    }
    Figures f;
    if (ms.empty()) return f;
    std::sort(ms.begin(), ms.end());
    f.count = int(ms.size());
    f.maxMs = ms.back();
    // With an even count this is the upper of the two middle values.
    f.medianMs = ms[ms.size() / 2];
    return f;
}
