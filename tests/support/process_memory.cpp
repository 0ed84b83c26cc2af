/*
 * Scans a process's /proc status text for one key and parses the number behind it, passing it on
 * in KiB, or in bytes for the address space.
 */
#include "tests/support/process_memory.h"

#include <fstream>
#include <string>
#include <unistd.h>

long statusKiB(pid_t pid, const char* key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The colon keeps a key from matching a longer name that starts with it.
    const std::string prefix = std::string(key) + ':';
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

rlim_t addressSpace() {
    const long kib = statusKiB(getpid(), "VmSize");
    return kib > 0 ? rlim_t(kib) * 1024 : 0;
}

long residentKiB() {
    return statusKiB(getpid(), "VmRSS");
}
