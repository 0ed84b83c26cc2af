#pragma once
// Waiting in tests of the serial port: with the event loop running (hand-offs
// of the comm event thread are served), or without it (they stay pending).

#include <QElapsedTimer>
#include <QTest>
#include <thread>

template <class F> bool waitWithEvents(F condition, int timeoutMs = 10000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

template <class F> bool waitWithoutEvents(F condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
