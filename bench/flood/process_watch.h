#pragma once
// What /proc tells about a running process: CPU time, memory, open files;
// and when a program and its X server have gone idle after a flood.

#include <QString>
#include <sys/types.h>
#include <vector>

// Seconds on the monotonic clock (the same clock as the window pings).
double Now();

// CPU time used by all live threads of the process, in seconds.
double CpuSeconds(pid_t pid);
// The process has `path` open.
bool HoldsPath(pid_t pid, const QString& path);

// The share of a core the processes use together over `seconds` from now.
double CpuShare(const std::vector<pid_t>& pids, double seconds);

// Samples the processes' CPU every 50 ms. A slice is busy when they used 10%
// of a core or more in it beyond `rest`; they are idle once 0.5 s have passed
// since the end of the last busy slice with less than 3% of a core beyond
// `rest` used since. `rest` is what they use at rest while being watched (a
// window ping every 20 ms alone costs 1 to 8% of a core in a virtual
// machine, enough to keep them from ever looking idle). Returns the end of
// the last busy slice (no earlier than `from`), or -1 when they were still
// busy at `deadline`.
double WaitIdle(const std::vector<pid_t>& pids, double from, double deadline, double rest = 0);
