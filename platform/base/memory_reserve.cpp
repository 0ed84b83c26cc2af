#include "platform/base/memory_reserve.h"

#include <mutex>
#include <sys/mman.h>

namespace {

struct Reserve {
    std::mutex lock;
    void* block = nullptr;
    bool spent = false;
};

Reserve& reserve() {
    static Reserve r;
    return r;
}

} // namespace

bool HoldMemoryReserve() {
    Reserve& r = reserve();
    const std::lock_guard<std::mutex> hold(r.lock);
    if (r.block) return true;
    // Private and writable, so the system counts it against every limit as
    // it counts the store's blocks; never written, so it takes no memory.
    void* p = mmap(nullptr, MemoryReserveSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    if (p == MAP_FAILED) return false;
    r.block = p;
    r.spent = false;
    return true;
}

void ReleaseMemoryReserve() {
    Reserve& r = reserve();
    const std::lock_guard<std::mutex> hold(r.lock);
    if (!r.block) return;
    munmap(r.block, MemoryReserveSize);
    r.block = nullptr;
    r.spent = true;
}

bool MemoryReserveHeld() {
    Reserve& r = reserve();
    const std::lock_guard<std::mutex> hold(r.lock);
    return r.block != nullptr;
}

bool MemoryReserveSpent() {
    Reserve& r = reserve();
    const std::lock_guard<std::mutex> hold(r.lock);
    return r.spent;
}

bool MayGrowStore() {
    return !MemoryReserveSpent() || HoldMemoryReserve();
}
