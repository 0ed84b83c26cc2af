// The comm calls: each finds its object by handle and leaves its error for
// GetLastError.
#include "platform/comm/comm.h"

#include "platform/base/log.h"
#include "platform/comm/device.h"
#include "platform/comm/event.h"
#include "platform/comm/port.h"
#include "platform/comm/remote_connect.h"
#include "platform/comm/remote_port.h"

#include <atomic>

using comm::Event;
using comm::findAs;
using comm::Port;
using comm::PortObject;

namespace {

// Always FALSE, so that a call can leave its error and its result in one return statement.
BOOL fail(CommErrorInfo error) {
    comm::setLastCommError(std::move(error));
    return FALSE;
}

BOOL fail(DWORD code) {
    return fail(comm::ownError(code));
}

// An operation that ended in the call: its record and event tell so too.
BOOL finish(OVERLAPPED* overlapped, const std::shared_ptr<Event>& event,
            const CommErrorInfo& status, DWORD count, DWORD* transferred) {
    if (overlapped) {
        // The count goes in before the status: the release store below pairs with the acquire load
        // in GetOverlappedResult, so whoever sees the final status also sees this count.
        overlapped->InternalHigh = count;
        std::atomic_ref<uintptr_t>(overlapped->Internal)
            .store(status.code, std::memory_order_release);
    }
    // Set only once the record is filled, so that a thread woken by it finds the result there.
    if (event) event->set();
    if (transferred) *transferred = count;
    return status.failed() ? fail(status) : TRUE;
}

// Null without a record, without an event in it, or when its handle leads to no Event. Reads and
// writes accept that; WaitCommEvent does not.
std::shared_ptr<Event> eventOf(const OVERLAPPED* overlapped) {
    return overlapped && overlapped->hEvent ? findAs<Event>(overlapped->hEvent) : nullptr;
}

} // namespace

DWORD GetLastError() {
    return lastCommError().code;
}

void SetLastError(DWORD Code) {
    comm::setLastCommError(comm::ownError(Code));
}

HANDLE CreateFileA(LPCSTR FileName, DWORD DesiredAccess, DWORD ShareMode, void* SecurityAttributes,
                   DWORD CreationDisposition, DWORD FlagsAndAttributes, HANDLE TemplateFile) {
    // A comm device is always opened for reading and writing, exclusively,
    // overlapped; the arguments say nothing more here.
    (void)DesiredAccess, (void)ShareMode, (void)SecurityAttributes, (void)FlagsAndAttributes,
        (void)TemplateFile;
    if (CreationDisposition != OPEN_EXISTING) {
        fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // For the log text alone; the device is looked up from FileName itself.
    const QString name = QString::fromLocal8Bit(FileName ? FileName : "");
    const QByteArray path = comm::devicePathFor(FileName);
    std::shared_ptr<PortObject> port;
    CommErrorInfo error;
    // Three cases: an empty path is a name without a device, a remote name is opened as a
    // RemotePort, and the rest as a local Port. Both kinds end up as a PortObject, so the calls
    // below need not tell them apart.
    if (path.isEmpty()) {
        error = comm::ownError(ERROR_FILE_NOT_FOUND, QStringLiteral("no device has this name"));
    } else if (comm::isRemoteName(path)) {
        std::shared_ptr<comm::RemotePort> remote;
        error = comm::RemotePort::open(path, remote);
        port = std::move(remote);
    } else {
        std::shared_ptr<Port> tty;
        error = Port::open(path, tty);
        port = std::move(tty);
    }
    const QString what =
        path.isEmpty()
            ? QStringLiteral("serial port '%1'").arg(name)
            : QStringLiteral("serial port '%1' at '%2'").arg(name, QString::fromLocal8Bit(path));
    // The error is logged in full here, then kept whole for lastCommError; GetLastError gives just
    // its code.
    if (error.failed()) {
        qCDebug(lcSerial).noquote() << QStringLiteral("Opening %1: %2").arg(what, error.describe());
        fail(error);
        return INVALID_HANDLE_VALUE;
    }
    qCDebug(lcSerial).noquote() << QStringLiteral("Opened ") + what;
    return comm::addHandle(std::move(port));
}

BOOL SetupComm(HANDLE File, DWORD InQueue, DWORD OutQueue) {
    (void)OutQueue;
    // Looked up anew in each call. The shared pointer keeps the port object alive until the call
    // returns, even if another thread closes the handle meanwhile.
    const auto port = findAs<PortObject>(File);
    if (!port) return fail(ERROR_INVALID_HANDLE);
    port->setupQueue(InQueue);
    return TRUE;
}

BOOL SetCommState(HANDLE File, const DCB* Dcb) {
    const auto port = findAs<PortObject>(File);
    if (!port) return fail(ERROR_INVALID_HANDLE);
    if (!Dcb) return fail(ERROR_INVALID_PARAMETER);
    // The port's error is passed on whole, not just as a code, so that its details reach
    // lastCommError.
    const CommErrorInfo error = port->setState(*Dcb);
    return error.failed() ? fail(error) : TRUE;
}

BOOL EscapeCommFunction(HANDLE File, DWORD Func) {
    const auto port = findAs<PortObject>(File);
    if (!port) return fail(ERROR_INVALID_HANDLE);
    const CommErrorInfo error = port->escape(Func);
    return error.failed() ? fail(error) : TRUE;
}

BOOL SetCommTimeouts(HANDLE File, const COMMTIMEOUTS* Timeouts) {
    const auto port = findAs<PortObject>(File);
    if (!port) return fail(ERROR_INVALID_HANDLE);
    if (!Timeouts) return fail(ERROR_INVALID_PARAMETER);
    port->setTimeouts(*Timeouts);
    return TRUE;
}

BOOL PurgeComm(HANDLE File, DWORD Flags) {
    const auto port = findAs<PortObject>(File);
    if (!port) return fail(ERROR_INVALID_HANDLE);
    port->purge(Flags);
    return TRUE;
}

BOOL ClearCommError(HANDLE File, DWORD* Errors, COMSTAT* Stat) {
    const auto port = findAs<PortObject>(File);
    if (!port) return fail(ERROR_INVALID_HANDLE);
    port->clearError(Errors, Stat);
    return TRUE;
}

BOOL GetCommModemStatus(HANDLE File, DWORD* ModemStat) {
    const auto port = findAs<PortObject>(File);
    if (!port) return fail(ERROR_INVALID_HANDLE);
    if (!ModemStat) return fail(ERROR_INVALID_PARAMETER);
    const CommErrorInfo error = port->modemStatus(*ModemStat);
    return error.failed() ? fail(error) : TRUE;
}

BOOL SetCommMask(HANDLE File, DWORD EvtMask) {
    const auto port = findAs<PortObject>(File);
    if (!port) return fail(ERROR_INVALID_HANDLE);
    port->setMask(EvtMask);
    return TRUE;
}

BOOL WaitCommEvent(HANDLE File, DWORD* EvtMask, OVERLAPPED* Overlapped) {
    const auto port = findAs<PortObject>(File);
    if (!port) return fail(ERROR_INVALID_HANDLE);
    const auto event = eventOf(Overlapped);
    // The wait can outlast this call, so it needs an event to report through. A null Overlapped
    // gives a null event and is refused here too.
    if (!EvtMask || !event) return fail(ERROR_INVALID_PARAMETER);
    const DWORD result = port->waitEvent(EvtMask, Overlapped, event);
    // FALSE covers every code but ERROR_SUCCESS; the caller learns from GetLastError which one it
    // was.
    return result == ERROR_SUCCESS ? TRUE : fail(result);
}

BOOL ReadFile(HANDLE File, void* Buffer, DWORD Count, DWORD* Read, OVERLAPPED* Overlapped) {
    const auto port = findAs<PortObject>(File);
    if (!port) return fail(ERROR_INVALID_HANDLE);
    // A null buffer is accepted with a count of 0. The refusals up to here leave the record, its
    // event and *Read untouched.
    if (!Buffer && Count) return fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    const CommErrorInfo status = port->read(Buffer, Count, done);
    // The read has ended by now, so the record is never left pending: 5 bytes got out of 16 asked
    // put 5 in InternalHigh and *Read, and the call returns TRUE if the status is no failure.
    return finish(Overlapped, eventOf(Overlapped), status, done, Read);
}

BOOL WriteFile(HANDLE File, const void* Buffer, DWORD Count, DWORD* Written,
               OVERLAPPED* Overlapped) {
    const auto port = findAs<PortObject>(File);
    if (!port) return fail(ERROR_INVALID_HANDLE);
    if (!Buffer && Count) return fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    const CommErrorInfo status = port->write(Buffer, Count, done);
    // The count is reported even with a failure: with done at 3 and a failed status, *Written is 3
    // and the result FALSE.
    return finish(Overlapped, eventOf(Overlapped), status, done, Written);
}

BOOL CommQueueWrite(HANDLE File, const void* Buffer, DWORD Count, DWORD* Queued) {
    // Cleared first, so that a refused call reports 0 bytes queued.
    if (Queued) *Queued = 0;
    const auto port = findAs<PortObject>(File);
    if (!port) return fail(ERROR_INVALID_HANDLE);
    if (!Buffer && Count) return fail(ERROR_INVALID_PARAMETER);
    DWORD queued = 0;
    const CommErrorInfo status = port->queueWrite(Buffer, Count, queued);
    // Stored before the status is looked at, so the caller also learns on failure how many bytes
    // were queued.
    if (Queued) *Queued = queued;
    return status.failed() ? fail(status) : TRUE;
}

CommSendLoss CommSendLost(HANDLE File) {
    const auto port = findAs<PortObject>(File);
    // An unknown handle gives an empty loss and leaves the last error as it was.
    return port ? port->takeSendLoss() : CommSendLoss();
}

BOOL GetOverlappedResult(HANDLE File, OVERLAPPED* Overlapped, DWORD* Transferred, BOOL Wait) {
    (void)File;
    if (!Overlapped) return fail(ERROR_INVALID_PARAMETER);
    // Atomic, since another thread may complete the record while this one looks at it.
    std::atomic_ref<uintptr_t> state(Overlapped->Internal);
    uintptr_t status = state.load(std::memory_order_acquire);
    if (status == comm::kPending) {
        // Not waiting is no failure of the operation: the record stays pending and can be asked
        // about again.
        if (!Wait) return fail(ERROR_IO_INCOMPLETE);
        const auto event = eventOf(Overlapped);
        if (!event) return fail(ERROR_INVALID_PARAMETER);
        // The status decides, not the event: a wake-up that finds the record still pending waits
        // again, and a record completed before the wait is not waited for at all.
        while ((status = state.load(std::memory_order_acquire)) == comm::kPending)
            event->wait(INFINITE);
    }
    // Read only after the status has left kPending; before that the count is not final. It is
    // handed over for a failed operation as well.
    if (Transferred) *Transferred = DWORD(Overlapped->InternalHigh);
    return status == ERROR_SUCCESS ? TRUE : fail(DWORD(status));
}

HANDLE CreateEventA(void* SecurityAttributes, BOOL ManualReset, BOOL InitialState, LPCSTR Name) {
    (void)SecurityAttributes;
    // An empty name counts as none.
    if (Name && *Name) {
        fail(ERROR_INVALID_PARAMETER); // events here are private to the program
        return nullptr;
    }
    return comm::addHandle(std::make_shared<Event>(ManualReset, InitialState));
}

DWORD WaitForSingleObject(HANDLE Handle, DWORD Milliseconds) {
    // Only events can be waited for; a port's handle ends in WAIT_FAILED.
    const auto event = findAs<Event>(Handle);
    if (!event) {
        fail(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // A timeout is a normal answer and sets no error.
    return event->wait(Milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE Object) {
    // Out of the table first, then closed: from here on no call finds the object by this handle,
    // while those already running keep their own reference to it.
    const auto object = comm::removeHandle(Object);
    if (!object) return fail(ERROR_INVALID_HANDLE);
    object->close();
    return TRUE;
}

bool CommWaitOutstanding(HANDLE File) {
    // A question only: an unknown handle answers false and sets no error, here and in
    // CommDeviceGone.
    const auto port = findAs<PortObject>(File);
    return port && port->waitOutstanding();
}

bool CommDeviceGone(HANDLE File) {
    const auto port = findAs<PortObject>(File);
    return port && port->gone();
}
