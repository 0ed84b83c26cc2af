/*
 * Raises the process's soft limit on open descriptors and works out how many are still free.
 * INT_MAX stands for no known limit throughout, and SpareDescriptors passes it on without
 * counting.
 */
#include "platform/base/descriptors.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/resource.h>

namespace {

int clampToInt(rlim_t value) {
    return value == RLIM_INFINITY || value > rlim_t(INT_MAX) ? INT_MAX : int(value);
}

} // namespace

int RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return DescriptorLimit();
    // An unlimited hard limit is the largest rlim_t, so the minimum is then DescriptorCeiling.
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, DescriptorCeiling);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur = wanted;
        setrlimit(RLIMIT_NOFILE, &limit); // a refusal leaves the limit as it was
    }
    return DescriptorLimit();
}

int DescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return INT_MAX;
    return clampToInt(limit.rlim_cur);
}

int OpenDescriptors() {
    DIR* folder = opendir("/proc/self/fd");
    // Without a readable folder the count is 0, so SpareDescriptors subtracts the reserve alone.
    if (!folder) return 0;
    // The folder's own descriptor is listed too, but is not counted.
    const int own = dirfd(folder);
    int count = 0;
    while (const dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own) ++count;
    closedir(folder);
    return count;
}

int SpareDescriptors() {
    const int limit = DescriptorLimit();
    if (limit == INT_MAX) return INT_MAX;
    // The reserve is held back from the answer, which stops at 0 once the open descriptors reach
    // into it.
    return std::max(0, limit - OpenDescriptors() - DescriptorReserve);
}
