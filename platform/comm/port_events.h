#pragma once
// The comm events of a port: the mask SetCommMask chose, the events that
// came while no wait was outstanding, and the one outstanding WaitCommEvent,
// whose event object is signalled when it ends. Not locked: the port's
// mutex guards it.

#include "platform/comm/types.h"

#include <memory>

namespace comm {

class Event;
class PortObject;

class PortEvents {
public:
    // SetCommMask: ends an outstanding wait with no events.
    void setMask(DWORD mask);
    // Events the port saw: they end the wait, or wait for the next one.
    void raise(DWORD events);
    // WaitCommEvent on an open port: ERROR_SUCCESS (ended at once),
    // ERROR_IO_PENDING (the port, through port, signals event later) or
    // ERROR_INVALID_PARAMETER (a wait is outstanding already).
    DWORD wait(DWORD* mask, OVERLAPPED* overlapped, const std::shared_ptr<Event>& event,
               const std::weak_ptr<PortObject>& port);
    // Ends the outstanding wait that signals this event, writing nothing.
    void cancel(const Event* event);
    bool outstanding() const { return wait_.overlapped != nullptr; }
    // The port closes: the outstanding wait ends, aborted.
    void abort();

private:
    void end(DWORD events, DWORD status);

    DWORD mask_ = 0;
    DWORD pending_ = 0; // came while no wait was outstanding
    struct Wait {
        DWORD* mask = nullptr;
        OVERLAPPED* overlapped = nullptr;
        std::shared_ptr<Event> event;
    } wait_;
};

} // namespace comm
