#include "serial/event_thread.h"

#include "platform/comm/comm.h"

namespace {

// The wait event of one run, closed however the run ends (a handler's error
// included): closing it also ends a wait still outstanding, so that the port
// never reports into the record of a run that is over.
class WaitEvent {
public:
    WaitEvent() : handle(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~WaitEvent() {
        if (handle) CloseHandle(handle);
    }
    WaitEvent(const WaitEvent&) = delete;
    WaitEvent& operator=(const WaitEvent&) = delete;
    const HANDLE handle;
};

} // namespace

void TEventThread::Execute() {
    FreeOnTerminate = true;
    if (!SetCommMask(ComHandle, EV_RXCHAR | EV_TXEMPTY)) return;
    const WaitEvent waitEvent;
    if (!waitEvent.handle) return;

    OVERLAPPED overlapped{};
    overlapped.hEvent = waitEvent.handle;
    DWORD mask = 0;
    bool waiting = false;
    for (;;) {
        if (!waiting) {
            if (WaitCommEvent(ComHandle, &mask, &overlapped))
                DispatchEvent(mask);
            else if (GetLastError() == ERROR_IO_PENDING)
                waiting = true;
            else if (GetLastError() == ERROR_INVALID_HANDLE)
                return; // the port was closed under us: no wait can ever start again
        }
        if (waiting) {
            const DWORD result = WaitForSingleObject(waitEvent.handle, 100);
            if (result == WAIT_OBJECT_0) {
                DWORD count;
                if (GetOverlappedResult(ComHandle, &overlapped, &count, FALSE)) DispatchEvent(mask);
                waiting = false;
            } else if (result != WAIT_TIMEOUT) {
                return;
            }
        }
        if (Terminated()) break;
    }
}

void TEventThread::DispatchEvent(DWORD Mask) {
    // Only a single event is handed over; both at once (5) or none (0) calls
    // neither handler.
    if (Mask == EV_RXCHAR)
        Synchronize([this] { CallRxHandler(); });
    else if (Mask == EV_TXEMPTY)
        Synchronize([this] { CallTxHandler(); });
}

void TEventThread::CallRxHandler() {
    if (RxHandler) RxHandler(this);
}

void TEventThread::CallTxHandler() {
    if (TxHandler) TxHandler(this);
}
