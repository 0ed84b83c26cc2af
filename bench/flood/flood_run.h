#pragma once
// One flood: the program under test on a fresh virtual display, connected to
// a pty or a TCP server of ours, sent a warm-up and then the flood as fast
// as it takes it, and watched until it and the X server are idle again.

#include "bench/flood/flood_data.h"
#include "bench/flood/flood_link.h"

#include <QByteArray>
#include <QString>

struct FloodCase {
    FloodLink::Kind link;
    FloodKind kind;
    qsizetype bytes;
};

struct FloodResult {
    QString error;           // empty: the figures hold
    double readMBps = 0;     // MiB per second until the program had read it all
    double idleMBps = 0;     // MiB per second until program and X server were idle
    int pings = 0;           // window pings out during the flood
    double pingMaxMs = 0;    // the longest one unanswered
    double restShare = 0;    // program and X server at rest, pinged: share of a core
    double peakMiB = 0;      // the program's peak resident memory
    double bytesPerByte = 0; // peak growth over the flood, per byte shown
    double cpuMsPerMiB = 0;  // the program's CPU time from start to idle, per MiB
    double xCpuMsPerMiB = 0; // the X server's, likewise
    QByteArray check;        // empty: every byte shown once, in order; "-" not checked
};

// `program` is the program file; its help file beside it is copied along.
// The capture is saved and checked unless `check` is false.
FloodResult RunFlood(const QString& program, const FloodCase& flood, bool check);
