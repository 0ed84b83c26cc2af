#pragma once
// A limit of this process lowered for as long as it lives (the soft limit
// only: the hard one stays, so the old one can come back): open files for a
// process that has run out of descriptors, address space for one that has
// run out of memory.

#include <sys/resource.h>

class SoftLimit {
public:
    using Resource = decltype(RLIMIT_NOFILE); // the system's own type for them
    SoftLimit(Resource resource, rlim_t value);
    ~SoftLimit(); // the limit as it was
    SoftLimit(const SoftLimit&) = delete;
    SoftLimit& operator=(const SoftLimit&) = delete;

private:
    Resource resource_;
    rlimit previous_{};
};
