#pragma once
// What the status bar, the caption and the application title say, as
// functions of the connection state alone.

#include "terminal/connection_mode.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <optional>

// The description of the link in use ("COM1 9600,N,8,1", "TCPIP Client -
// Host:...") from the dialog's fields and the peer; empty without a link.
struct TConnectionTextInput {
    TConnectionMode mode = cmNone;
    QByteArray portText{}; // the dialog's port box
    int32_t baudRate = 0;  // the main window's BaudRate
    int parityIndex = 0;   // the dialog's lists
    int dataBitsIndex = 1;
    int stopBitsIndex = 0;
    QByteArray host{}; // the peer, as the link knows it now
    QByteArray address{};
    QByteArray tcpPort{}; // the main window's TCPPort
};
QByteArray ConnectionText(const TConnectionTextInput& in);

struct TStatusInput {
    TConnectionMode mode = cmNone;
    bool serialActive = false;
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

struct TStatusTexts {
    bool linkInUse = false;
    // Nothing: the panel keeps what it showed before.
    std::array<std::optional<QByteArray>, 9> panels;
};
TStatusTexts StatusTexts(const TStatusInput& in);

// "Varnolt - [<description>]" and "<description> - Varnolt" while a link is in use.
QByteArray CaptionText(bool linkInUse, const QByteArray& description);
QByteArray TitleText(bool linkInUse, const QByteArray& description);
