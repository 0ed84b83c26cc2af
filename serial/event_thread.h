#pragma once
// TEventThread: the comm event thread of TSerial32. It waits on the open port
// for a received byte (EV_RXCHAR) and an emptied transmit queue (EV_TXEMPTY)
// and hands each to the GUI thread, where it becomes a call of RxHandler or
// TxHandler. It reads no data and touches none of the component's state.
// A port closed under it ends the run. The run disposes of the object when
// it ends; keep it through a TThreadRef.

#include "platform/comm/threads.h"
#include "platform/comm/types.h"

#include <functional>

class TEventThread;

// A handler of the thread, called with the thread as sender.
using TThreadNotify = std::function<void(TEventThread* Sender)>;

class TEventThread : public TThread {
public:
    // Written on the GUI thread before the first Resume (ComHandle never
    // again); the handlers are read only on the GUI thread.
    HANDLE ComHandle = nullptr;
    TThreadNotify RxHandler;
    TThreadNotify TxHandler;

protected:
    void Execute() override;

private:
    void DispatchEvent(DWORD Mask);
    void CallRxHandler();
    void CallTxHandler();
};
