#pragma once
// What /proc/PID/status tells of a process's memory: the address space in
// use, to set a limit just above it, and the resident figures a benchmark
// prints.

#include <sys/resource.h>
#include <sys/types.h>

// A "Vm..." line of /proc/PID/status in KiB ("VmSize", "VmRSS", "VmHWM");
// -1 when the process or the line is not there.
long statusKiB(pid_t pid, const char* key);
// Bytes of address space this process uses now (VmSize).
rlim_t addressSpace();
// KiB of this process in memory now (VmRSS).
long residentKiB();
