#pragma once
// The facts that the status bar, the caption and the connection description
// are made from, as the session and the dialog's fields give them.

#include "session/connection_mode.h"

#include <QByteArray>
#include <cstdint>

// The description of the link in use ("COM1 9600,N,8,1", "TCPIP Client -
// Host:...") from the dialog's fields and the peer.
struct TConnectionTextInput {
    TConnectionMode mode = cmNone;
    QByteArray portText{}; // the dialog's port box
    int32_t baudRate = 0;  // the session's BaudRate
    int parityIndex = 0;   // the dialog's lists
    int dataBitsIndex = 1;
    int stopBitsIndex = 0;
    QByteArray host{}; // the peer, as the link knows it now
    QByteArray address{};
    QByteArray tcpPort{}; // the session's TCPPort
};

struct TStatusInput {
    TConnectionMode mode = cmNone;
    bool serialActive = false;
    int serialLostPort = 0; // a serial port that went away; 0 for none
    int serialDtr = 0;      // 1 raised, 0 held off, -1 driven by the flow control
    int serialRts = 0;
    int serialPort = 1;   // the serial component's own settings
    int serialParity = 0; // 0 None .. 4 Space
    bool serialSevenBits = false;
    bool serialTwoStopBits = false;
    int32_t baudRate = 0;
    QByteArray tcpAddress{};
    QByteArray tcpPort{};
    bool tcpConnected = false;
    int32_t txCount = 0;
    int32_t rxCount = 0;
    int32_t errorCount = 0;
};
