#pragma once
// A full disk without root: while it lives, no file of this process can grow
// past the given size (RLIMIT_FSIZE), and a write that would fails with EFBIG
// ("File too large") instead of ending the process (SIGXFSZ ignored). The
// limit and the signal's handling are restored when it goes.

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    struct sigaction previousAction_ {};
};
