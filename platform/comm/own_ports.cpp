/*
 * Maps the device number of a claimed port to a callback that names its opener, so two paths to
 * one device meet in one entry. PortOpener sets the callback per thread, claimOwnPort copies it
 * under the mutex, and ownHolder calls the copy.
 */
#include "platform/comm/own_ports.h"

#include <map>
#include <mutex>

namespace comm {

namespace {

std::mutex mutex;
std::map<dev_t, std::function<QString()>>& ports() {
    static std::map<dev_t, std::function<QString()>> open;
    return open;
}

thread_local std::function<QString()> opener;

} // namespace

PortOpener::PortOpener(std::function<QString()> name) : previous_(std::move(opener)) {
    opener = std::move(name);
}

PortOpener::~PortOpener() {
    opener = std::move(previous_);
}

bool ownHolder(dev_t device, QString& name) {
    std::function<QString()> holder;
    {
        std::lock_guard lock(mutex);
        const auto it = ports().find(device);
        if (it == ports().end()) return false;
        holder = it->second;
    }
    // Asked outside the lock: the name comes from the window.
    name = holder ? holder() : QString();
    return true;
}

void claimOwnPort(dev_t device) {
    std::lock_guard lock(mutex);
    // An empty opener is stored too: ownHolder then still returns true, with an empty name.
    ports()[device] = opener;
}

void releaseOwnPort(dev_t device) {
    std::lock_guard lock(mutex);
    ports().erase(device);
}

} // namespace comm
