/*
 * A signal flag that threads wait on, guarded by one mutex, while a second mutex guards the weak
 * link to the port whose wait reports to this event.
 */
#include "platform/comm/event.h"

#include "platform/comm/port.h"
#include "platform/comm/port_object.h"

#include <chrono>

namespace comm {

Event::Event(bool manualReset, bool signalled)
    : KernelObject(kKind), manualReset_(manualReset), signalled_(signalled) {}

void Event::set() {
    std::lock_guard lock(mutex_);
    signalled_ = true;
    changed_.notify_all();
}

void Event::reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

// The predicate absorbs spurious wakeups. An auto-reset event is cleared under the same lock, so
// of several waiters woken by one set() just one returns true.
bool Event::wait(DWORD milliseconds) {
    std::unique_lock lock(mutex_);
    if (milliseconds == INFINITE)
        changed_.wait(lock, [this] { return signalled_; });
    else
        changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                          [this] { return signalled_; });
    if (!signalled_) return false;
    if (!manualReset_) signalled_ = false;
    return true;
}

void Event::watchedBy(const std::weak_ptr<PortObject>& port) {
    std::lock_guard lock(watcherMutex_);
    watcher_ = port;
}

void Event::close() {
    std::shared_ptr<PortObject> port;
    {
        std::lock_guard lock(watcherMutex_);
        port = watcher_.lock();
        watcher_.reset();
    }
    // Called with watcherMutex_ released, so the port can take its own locks without deadlocking
    // against this one.
    if (port) port->cancelWait(this);
}

} // namespace comm
