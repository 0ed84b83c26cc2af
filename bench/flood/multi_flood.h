#pragma once
// Several links flooded at once in one program: a window per link (every
// other one a pty, the rest TCP), all of them sent the same flood at the
// same time, each from a thread of its own, and watched until the program
// and the X server are idle again.

#include "bench/flood/flood_data.h"

#include <QString>

struct MultiFloodResult {
    QString error;        // empty: the figures hold
    double idleMBps = 0;  // all links' bytes together, per second until idle
    int pings = 0;        // window pings out during the flood
    double pingMaxMs = 0; // the longest one unanswered (one event loop for all windows)
    double pingMedianMs = 0;
    double restMiB = 0; // resident memory with every window open, before the flood
    double peakMiB = 0; // the program's peak resident memory
};

// `links` windows, each sent `bytes` of `kind`.
MultiFloodResult RunMultiFlood(const QString& program, int links, FloodKind kind, qsizetype bytes);
