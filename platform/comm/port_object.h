#pragma once
// What stands behind an open comm port handle, whatever its device: a tty
// of this machine, or a serial port on another machine reached over the
// network. Each plays the device driver: a thread of its own moves bytes
// between the device and the port's input and send queues and raises the
// comm events; these calls take bytes from the queues, hand bytes over,
// apply settings and wait for events, as the comm calls of the same names
// promise (platform/comm/comm.h).

#include "platform/comm/error.h"
#include "platform/comm/handles.h"
#include "platform/comm/types.h"

#include <memory>

namespace comm {

class Event;

class PortObject : public KernelObject, public std::enable_shared_from_this<PortObject> {
public:
    static constexpr Kind kKind = Kind::Port;
    PortObject() : KernelObject(kKind) {}

    virtual void setupQueue(DWORD inQueue) = 0;
    // Applies the DCB; a setting the device did not take fails with
    // ERROR_INVALID_PARAMETER, naming what was asked and what it holds.
    virtual CommErrorInfo setState(const DCB& dcb) = 0;
    virtual void setTimeouts(const COMMTIMEOUTS& timeouts) = 0;
    virtual CommErrorInfo escape(DWORD func) = 0;
    virtual void purge(DWORD flags) = 0;
    virtual void clearError(DWORD* errors, COMSTAT* stat) = 0;
    // The modem lines coming in (MS_CTS_ON, MS_DSR_ON, MS_RING_ON, MS_RLSD_ON).
    virtual CommErrorInfo modemStatus(DWORD& status) = 0;
    virtual void setMask(DWORD mask) = 0;
    // ERROR_SUCCESS (ended at once), ERROR_IO_PENDING or an error code.
    virtual DWORD waitEvent(DWORD* mask, OVERLAPPED* overlapped,
                            const std::shared_ptr<Event>& event) = 0;
    // Ends the outstanding wait that signals this event, writing nothing.
    virtual void cancelWait(const Event* event) = 0;
    virtual bool waitOutstanding() = 0;
    virtual bool gone() = 0;
    // Success or the failure; done is the count transferred.
    virtual CommErrorInfo read(void* buffer, DWORD count, DWORD& done) = 0;
    virtual CommErrorInfo write(const void* buffer, DWORD count, DWORD& done) = 0;
    // Hands up to count bytes to the send queue, as many as it has room for.
    virtual CommErrorInfo queueWrite(const void* buffer, DWORD count, DWORD& queued) = 0;
    virtual CommSendLoss takeSendLoss() = 0;
};

} // namespace comm
