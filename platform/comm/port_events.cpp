/*
 * Keeps events and at most one wait in step: raise() ends an outstanding wait through end(), or
 * saves masked events in pending_ for the next wait() to take at once. A wait finishes with its
 * results written first and its event set last, so whoever the event wakes finds them in place.
 */
#include "platform/comm/port_events.h"

#include "platform/comm/event.h"
#include "platform/comm/handles.h"

#include <atomic>
#include <utility>

namespace comm {
namespace {

void storeResult(OVERLAPPED* overlapped, uintptr_t status, uintptr_t count) {
    // The count goes in before the release store of the status: a thread that reads the final
    // status with acquire also sees the count.
    overlapped->InternalHigh = count;
    std::atomic_ref<uintptr_t>(overlapped->Internal).store(status, std::memory_order_release);
}

} // namespace

void PortEvents::setMask(DWORD mask) {
    mask_ = mask;
    pending_ = 0;
    if (wait_.overlapped) end(0, ERROR_SUCCESS);
}

void PortEvents::raise(DWORD events) {
    events &= mask_;
    if (!events) return;
    if (wait_.overlapped)
        end(events, ERROR_SUCCESS);
    else
        pending_ |= events;
}

DWORD PortEvents::wait(DWORD* mask, OVERLAPPED* overlapped, const std::shared_ptr<Event>& event,
                       const std::weak_ptr<PortObject>& port) {
    if (wait_.overlapped) return ERROR_INVALID_PARAMETER; // one wait at a time
    // Reset comes before the pending check, or it would undo the set() below.
    event->reset();
    if (pending_) {
        *mask = std::exchange(pending_, 0);
        storeResult(overlapped, ERROR_SUCCESS, 0);
        event->set();
        return ERROR_SUCCESS;
    }
    storeResult(overlapped, kPending, 0);
    wait_ = Wait{mask, overlapped, event};
    event->watchedBy(port);
    return ERROR_IO_PENDING;
}

void PortEvents::cancel(const Event* event) {
    if (wait_.event.get() == event) wait_ = Wait();
}

void PortEvents::abort() {
    if (wait_.overlapped) end(0, ERROR_OPERATION_ABORTED);
}

void PortEvents::end(DWORD events, DWORD status) {
    if (status == ERROR_SUCCESS) *wait_.mask = events;
    storeResult(wait_.overlapped, status, 0);
    // Holds the event past the clearing of wait_, which must be empty for the next wait.
    const std::shared_ptr<Event> event = std::move(wait_.event);
    wait_ = Wait();
    event->set();
}

} // namespace comm
