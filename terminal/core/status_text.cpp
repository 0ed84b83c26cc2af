/*
 * Words the state of the link for the status panels, the captions and the modem lines, from
 * nothing but the arguments. StatusTexts first decides by mode whether a link is in use, and that
 * decides whether the counters are shown or the panels blanked.
 */
#include "terminal/core/status_text.h"

#include "platform/base/conversions.h"

// Goes by the mode alone, not by whether the link is up. Port text "3" at 9600 baud, with parity
// and data bits index 0 and stop bits index 0, gives "COM3 9600,N,7,1".
QByteArray ConnectionText(const TConnectionTextInput& in) {
    switch (in.mode) {
    case cmRS232: {
        static const char* const parity[] = {",N,", ",O,", ",E,", ",M,", ",S,"};
        QByteArray text = "COM" + in.portText + ' ' + IntToStr(in.baudRate);
        if (in.parityIndex >= 0 && in.parityIndex <= 4) text += parity[in.parityIndex];
        text += in.dataBitsIndex == 0 ? "7," : "8,";
        text += in.stopBitsIndex == 0 ? "1" : "2";
        return text;
    }
    case cmTCPClient:
        return "TCPIP Client - Host:" + in.host + ",  Address:" + in.address +
               ",  Port:" + in.tcpPort;
    case cmTCPServer:
        // The server says "Client" too, and has no port.
        return "TCPIP Client - Host:" + in.host + ",  Address:" + in.address;
    default:
        return {};
    }
}

TStatusTexts StatusTexts(const TStatusInput& in) {
    static const char* const parity[] = {"No Parity", "Odd Parity", "Even Parity", "Mark Parity",
                                         "Space Parity"};
    TStatusTexts s;
    auto& p = s.panels;
    switch (in.mode) {
    case cmRS232:
        s.linkInUse = in.serialActive;
        if (s.linkInUse) {
            p[0] = "Connected";
            p[1] = "COM" + IntToStr(in.serialPort);
            p[2] = IntToStr(in.baudRate) + " Baud";
            // Outside 0 to 4 the panel gets no value and so keeps its old text.
            if (in.serialParity >= 0 && in.serialParity <= 4) p[3] = parity[in.serialParity];
            p[4] = in.serialSevenBits ? "7 Data Bits" : "8 Data Bits";
            p[5] = in.serialTwoStopBits ? "2 Stop Bits" : "1 Stop Bit";
        }
        break;
    case cmTCPClient:
        // A TCP mode counts as in use even while not connected, so the counters below are shown
        // too.
        s.linkInUse = true;
        p[0] = in.tcpConnected ? "Connected" : "Not Connected";
        p[1] = "CLIENT";
        p[2] = in.tcpAddress;
        p[3] = "Port: " + in.tcpPort;
        break;
    case cmTCPServer:
        s.linkInUse = true;
        p[0] = in.tcpConnected ? "Connected" : "Not Connected";
        p[1] = "SERVER";
        break;
    default:
        break;
    }
    if (s.linkInUse) {
        p[6] = "Transmitted: " + IntToStr(in.txCount);
        p[7] = "Received: " + IntToStr(in.rxCount);
        // An empty text clears the panel, whereas an unset one would leave an old error count
        // standing.
        p[8] = in.errorCount > 0 ? "Errors: " + IntToStr(in.errorCount) : QByteArray("");
    } else {
        // A port that went away says so until it is back or the user
        // connects or disconnects.
        p[0] = in.serialLostPort ? "COM" + IntToStr(in.serialLostPort) + " Lost"
                                 : QByteArray("Not Connected");
        for (size_t i = 1; i < p.size(); ++i)
            p[i] = QByteArray("");
    }
    return s;
}

QByteArray ModemLinesText(const TStatusInput& in) {
    if (in.mode != cmRS232 || !in.serialActive) return {};
    // As the user set them, or left to the flow control.
    auto line = [](const char* name, int state) {
        return QByteArray(name) + (state < 0 ? " flow" : state ? " on" : " off");
    };
    return line("DTR", in.serialDtr) + ", " + line("RTS", in.serialRts);
}

QByteArray ModemLinesBrief(const TStatusInput& in) {
    if (in.mode != cmRS232 || !in.serialActive) return {};
    auto line = [](const char* name, int state) {
        return QByteArray(name) + (state < 0 ? " flow" : state ? " 1" : " 0");
    };
    return line("DTR", in.serialDtr) + " " + line("RTS", in.serialRts);
}

QByteArray CaptionText(bool linkInUse, const QByteArray& description) {
    // Without a link the description is ignored.
    return linkInUse ? "Varnolt - [" + description + "]" : QByteArray("Varnolt");
}

QByteArray TitleText(bool linkInUse, const QByteArray& description) {
    return linkInUse ? description + " - Varnolt" : QByteArray("Varnolt");
}
