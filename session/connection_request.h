#pragma once
// What the connection dialog's fields hold, as they stand: the request to open
// a link, and the serial fields that the connection description reads.
// Lists are list positions, -1 for no selection; texts are as typed.

#include <QByteArray>

struct TConnectionRequest {
    int page = 0; // the page shown: 0 "RS232", 1 "TCP/IP", -1 none

    QByteArray portText = "1";
    QByteArray baudText = "9600";
    int parityIndex = 0;   // None, Odd, Even, Mark, Space
    int dataBitsIndex = 1; // "7", "8"
    int stopBitsIndex = 0; // "1", "2"
    int flowIndex = 0;     // None, RTS-CTS, DTR-DSR, XON-XOFF

    bool client = true; // "Connect to server" chosen; otherwise the server
    QByteArray clientAddress;
    QByteArray clientPort = "0";
    QByteArray serverPort = "0";
};
