#pragma once
// The event object behind CreateEventA: a flag with a condition variable,
// made and signalled without any system call.

#include "platform/comm/handles.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace comm {

class PortObject;

class Event : public KernelObject {
public:
    static constexpr Kind kKind = Kind::Event;
    Event(bool manualReset, bool signalled);

    void set();
    void reset();
    // True when the event was (or became) signalled within the time; an
    // auto-reset event is reset by the wait that sees it.
    bool wait(DWORD milliseconds);

    // The port whose outstanding comm event wait will signal this event;
    // closing the event ends that wait.
    void watchedBy(const std::weak_ptr<PortObject>& port);
    void close() override;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const bool manualReset_;
    bool signalled_;

    std::mutex watcherMutex_;
    std::weak_ptr<PortObject> watcher_;
};

} // namespace comm
