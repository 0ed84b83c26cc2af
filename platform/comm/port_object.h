#pragma once
// What stands behind an open comm port handle, whatever its device: a tty
// of this machine, or a serial port on another machine reached over the
// network. Each plays the device driver: a thread of its own moves bytes
// between the device and the port's input and send queues and raises the
// comm events; these calls take bytes from the queues, hand bytes over,
// apply settings and wait for events, as the comm calls of the same names
// promise (platform/comm/comm.h).
//
// What every port does alike is here: the queues, the events and error
// bits, and the thread's turn (read the device into the input queue, send
// the send queue, watch the last bytes leave, drop what the device does
// not take in time). A kind of port says how its device reads, writes,
// holds bytes and takes settings.

#include "platform/comm/error.h"
#include "platform/comm/handles.h"
#include "platform/comm/io_thread.h"
#include "platform/comm/port_events.h"
#include "platform/comm/receive_queue.h"
#include "platform/comm/send_queue.h"
#include "platform/comm/types.h"

#include <QString>
#include <memory>
#include <mutex>
#include <sys/types.h>

namespace comm {

class Event;

class PortObject : public KernelObject, public std::enable_shared_from_this<PortObject> {
public:
    static constexpr Kind kKind = Kind::Port;

    void setupQueue(DWORD inQueue);
    // Applies the DCB; a setting the device did not take fails with
    // ERROR_INVALID_PARAMETER, naming what was asked and what it holds.
    virtual CommErrorInfo setState(const DCB& dcb) = 0;
    void setTimeouts(const COMMTIMEOUTS& timeouts);
    virtual CommErrorInfo escape(DWORD func) = 0;
    void purge(DWORD flags);
    void clearError(DWORD* errors, COMSTAT* stat);
    // The modem lines coming in (MS_CTS_ON, MS_DSR_ON, MS_RING_ON, MS_RLSD_ON).
    virtual CommErrorInfo modemStatus(DWORD& status) = 0;
    void setMask(DWORD mask);
    // ERROR_SUCCESS (ended at once), ERROR_IO_PENDING or an error code.
    DWORD waitEvent(DWORD* mask, OVERLAPPED* overlapped, const std::shared_ptr<Event>& event);
    // Ends the outstanding wait that signals this event, writing nothing.
    void cancelWait(const Event* event);
    bool waitOutstanding();
    bool gone();
    // Success or the failure; done is the count transferred.
    CommErrorInfo read(void* buffer, DWORD count, DWORD& done);
    virtual CommErrorInfo write(const void* buffer, DWORD count, DWORD& done) = 0;
    // Hands up to count bytes to the send queue, as many as it has room for
    // (queued), which the port's thread sends as the device takes them;
    // ERROR_INVALID_HANDLE on a closed port.
    CommErrorInfo queueWrite(const void* buffer, DWORD count, DWORD& queued);
    // What the send queue lost since the last call.
    CommSendLoss takeSendLoss();

protected:
    // logName names the port in the developer log ("Serial port 'x'"),
    // peer what takes its bytes ("device").
    PortObject(QString logName, QString peer);

    // Starts the thread on the device's descriptor, watched for events.
    CommErrorInfo startIo(int fd, uint32_t events);
    void stopIo();
    void wakeIo() { io_.wake(); }

    // These hold mutex_.
    // The port closes: false when it was closed already; a wait ends.
    bool beginClose();
    // The device went away: false when it had already. It is no longer
    // watched; what waits to be sent is lost with it.
    bool markGone();
    // Bytes the device sent, into the input queue, raising EV_RXCHAR.
    void deliver(const char* bytes, size_t count);
    void raise(DWORD events) { events_.raise(events); }
    // After sending: wrote data, blocked on a device that takes no more.
    void afterPump(bool wrote, bool blocked);
    // After data was written: EV_TXEMPTY now, or once the device has it all.
    void afterWrite();
    // What the write time-outs give one byte, as WriteFile gives it.
    DWORD stallMs() const;

    // What each kind of port does its own way. The thread calls readDevice,
    // readFailed and outputHeld without the mutex, the rest with it held
    // (outputHeld too at times).
    // Reads up to room bytes from the device, as read(2) does.
    virtual ssize_t readDevice(char* into, size_t room) = 0;
    // The read ended the device: result 0, or -1 with errno error.
    virtual void readFailed(ssize_t result, int error) = 0;
    // Bytes read from the device; purged: a purge came while they were read.
    virtual void takeIn(const char* bytes, size_t count, bool purged);
    // Bytes read but kept aside from the input queue for now.
    virtual size_t heldAside() { return 0; }
    // Sends what the device takes now, then afterPump. Only on a port
    // neither gone, stopping nor closed.
    virtual void pumpOutput() = 0;
    // Bytes written that the device (or the connection) has not sent yet.
    virtual DWORD outputHeld() = 0;
    // Bytes taken from the send queue and not yet handed to the device.
    virtual DWORD dataInFlight() { return 0; }
    virtual bool pieceInFlight() { return false; }
    // Whether flow control may have held the output back.
    virtual bool outputHeldBack() { return outputFlow_; }
    // The line errors the device counted since the last call (CE_ bits).
    virtual DWORD lineErrors() { return 0; }
    // The device's part of PurgeComm: whether the thread has work now.
    virtual bool purgeDevice(DWORD flags) = 0;
    // The queues or the port's state moved: for a caller that waits on them.
    virtual void changed() {}
    // The thread, after each turn; idle: the wait ran out with nothing.
    virtual void turnDone(bool idle) { (void)idle; }

    std::mutex mutex_; // everything below, unless said otherwise
    bool closed_ = false;
    bool stopping_ = false;
    bool gone_ = false; // the device hung up: no longer watched
    ReceiveQueue input_;
    SendQueue sendQueue_;
    PortEvents events_;
    DWORD errors_ = 0;
    COMMTIMEOUTS timeouts_{};
    bool countParity_ = false;   // parity errors count (DCB fParity)
    bool outputFlow_ = false;    // CTS or XOFF may hold our output back
    bool outputPending_ = false; // written bytes not yet sent by the device
    int drainPollMs_ = 1;

private:
    void ioLoop();
    void pumpInput(bool hungUp);
    void checkOutputDrained();

    const QString logName_;
    const QString peer_;
    IoThread io_; // its own state: the thread, and callers through wakeIo
};

} // namespace comm
