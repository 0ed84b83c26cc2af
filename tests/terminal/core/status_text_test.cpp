/*
 * Checks the texts built from the state of a link: the description of a connection, the nine
 * panels of the status bar, the modem lines, and the window's caption and title. All are plain
 * functions of their input, so each case fills in a structure and compares the whole result.
 * Fields a case does not name keep their defaults, which several expected texts show.
 */
#include "terminal/core/status_text.h"

#include <gtest/gtest.h>

namespace {

using Panels = std::array<std::optional<QByteArray>, 9>;

TEST(ConnectionText, DescribesEachMode) {
    TConnectionTextInput serial{cmRS232, "1", 9600, 0, 1, 0, {}, {}, {}};
    EXPECT_EQ(ConnectionText(serial), "COM1 9600,N,8,1");
    // The three numbers after the baud rate are indexes, not values: parity 2 is E, data bits 0 is
    // 7, and stop bits 1 is 2.
    serial = {cmRS232, "3", 19200, 2, 0, 1, {}, {}, {}};
    EXPECT_EQ(ConnectionText(serial), "COM3 19200,E,7,2");
    // The commas around the parity belong to its text, so without it the baud rate and the data
    // bits run together: 19200 and 7 give "192007".
    serial.parityIndex = -1; // no selection adds nothing
    EXPECT_EQ(ConnectionText(serial), "COM3 192007,2");
    const char* codes[] = {",N,", ",O,", ",E,", ",M,", ",S,"};
    for (int i = 0; i < 5; ++i) {
        serial.parityIndex = i;
        EXPECT_TRUE(ConnectionText(serial).contains(codes[i]));
    }
    EXPECT_EQ(ConnectionText({cmTCPClient, {}, 0, 0, 1, 0, "", "10.0.0.5", "23"}),
              "TCPIP Client - Host:,  Address:10.0.0.5,  Port:23");
    EXPECT_EQ(ConnectionText({cmTCPServer, {}, 0, 0, 1, 0, "box", "10.0.0.6", "23"}),
              "TCPIP Client - Host:box,  Address:10.0.0.6");
    // Without a mode the text is empty, whatever the other fields hold.
    EXPECT_EQ(ConnectionText({cmNone, "1", 9600, 0, 1, 0, "h", "a", "1"}), "");
}

TEST(StatusTexts, PanelsByState) {
    // A panel without a value differs from one with an empty text, and the comparison tells them
    // apart. A serial link is in use only while active; a TCP one is so even before it connects.
    // Counts are shown as they are, negative ones too, but the errors panel stays empty unless its
    // count is above zero, as the cases with 1 and -1 show.
    const struct {
        TStatusInput in;
        bool inUse;
        Panels panels;
    } cases[] = {
        {TStatusInput{}, false, {"Not Connected", "", "", "", "", "", "", "", ""}},
        {{.mode = cmRS232, .serialActive = false},
         false,
         {"Not Connected", "", "", "", "", "", "", "", ""}},
        // A port that went away and is waited for.
        {{.serialLostPort = 3}, false, {"COM3 Lost", "", "", "", "", "", "", "", ""}},
        {{.mode = cmRS232,
          .serialActive = true,
          .serialPort = 3,
          .serialParity = 2,
          .serialSevenBits = true,
          .serialTwoStopBits = true,
          .baudRate = 19200},
         true,
         {"Connected", "COM3", "19200 Baud", "Even Parity", "7 Data Bits", "2 Stop Bits",
          "Transmitted: 0", "Received: 0", ""}},
        {{.mode = cmRS232,
          .serialActive = true,
          .baudRate = 56700,
          .txCount = 5,
          .rxCount = 7,
          .errorCount = 1},
         true,
         {"Connected", "COM1", "56700 Baud", "No Parity", "8 Data Bits", "1 Stop Bit",
          "Transmitted: 5", "Received: 7", "Errors: 1"}},
        {{.mode = cmTCPClient, .tcpAddress = "10.0.0.5", .tcpPort = "23"},
         true,
         {"Not Connected", "CLIENT", "10.0.0.5", "Port: 23", std::nullopt, std::nullopt,
          "Transmitted: 0", "Received: 0", ""}},
        {{.mode = cmTCPServer,
          .tcpConnected = true,
          .txCount = -5,
          .rxCount = 2147483647,
          .errorCount = -1},
         true,
         {"Connected", "SERVER", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
          "Transmitted: -5", "Received: 2147483647", ""}},
    };
    for (const auto& c : cases) {
        const TStatusTexts s = StatusTexts(c.in);
        EXPECT_EQ(s.linkInUse, c.inUse);
        EXPECT_EQ(s.panels, c.panels);
    }
}

TEST(StatusTexts, ModemLinesOfASerialLinkInUse) {
    EXPECT_EQ(ModemLinesText({.mode = cmRS232, .serialActive = true}), "DTR off, RTS off");
    EXPECT_EQ(
        ModemLinesText({.mode = cmRS232, .serialActive = true, .serialDtr = 1, .serialRts = -1}),
        "DTR on, RTS flow");
    EXPECT_EQ(ModemLinesText({.mode = cmRS232, .serialActive = false, .serialDtr = 1}), "");
    EXPECT_EQ(ModemLinesText({.mode = cmTCPClient}), "");
    // Brief, for a narrow window.
    EXPECT_EQ(ModemLinesBrief({.mode = cmRS232, .serialActive = true}), "DTR 0 RTS 0");
    EXPECT_EQ(
        ModemLinesBrief({.mode = cmRS232, .serialActive = true, .serialDtr = 1, .serialRts = -1}),
        "DTR 1 RTS flow");
    EXPECT_EQ(
        ModemLinesBrief({.mode = cmRS232, .serialActive = true, .serialDtr = -1, .serialRts = 1}),
        "DTR flow RTS 1");
    EXPECT_EQ(ModemLinesBrief({.mode = cmRS232, .serialActive = false, .serialDtr = 1}), "");
}

// The flag decides: while it is false the connection's text is ignored and the program's name
// stands alone. In use, the caption puts the name first and the connection in brackets, while the
// title begins with the connection.
TEST(StatusTexts, CaptionAndTitle) {
    EXPECT_EQ(CaptionText(false, "x"), "Varnolt");
    EXPECT_EQ(TitleText(false, "x"), "Varnolt");
    EXPECT_EQ(CaptionText(true, "COM3 19200,E,7,2"), "Varnolt - [COM3 19200,E,7,2]");
    EXPECT_EQ(TitleText(true, "COM3 19200,E,7,2"), "COM3 19200,E,7,2 - Varnolt");
    EXPECT_EQ(CaptionText(true, "TCPIP Client - Host:,  Address:"),
              "Varnolt - [TCPIP Client - Host:,  Address:]");
}

} // namespace
