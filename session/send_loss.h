#pragma once
// What a serial send could not deliver, why, and the COMMAND line that says
// so: "COM3: 376 bytes not sent - the device took nothing for 1.01 s".

#include <QByteArray>
#include <cstdint>

enum class TSendLossCause {
    FlowHeld,     // output flow control held them back for the whole time-out
    DeviceSilent, // the device took nothing for the whole time-out
    Closed,       // the port closed before the device took them
    DeviceGone,   // the device went away with them
    QueueFull,    // refused: what may wait for the port waits already
};

struct TSendLoss {
    int port = 0; // n of COMn
    uint32_t bytes = 0;
    TSendLossCause cause = TSendLossCause::Closed;
    uint32_t timeoutMs = 0; // FlowHeld, DeviceSilent: how long nothing went
};

QByteArray SendLossText(const TSendLoss& Loss);
