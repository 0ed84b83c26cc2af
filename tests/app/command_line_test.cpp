// The command line, read into what opens: a table of command lines, good and
// bad, each with the dialog's fields it leaves (from fields away from the
// defaults, so that a field it must not touch shows) or the message it gives.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Action = TCommandLine::Action;
using Link = TCommandLine::Link;
using Edit = std::function<void(TConnectionRequest&)>;

// What the settings file gave the dialog: nothing at its default. Two of
// them, apart in the page and the client choice, which a link sets whole.
TConnectionRequest stored(bool client) {
    TConnectionRequest r;
    r.page = client ? -1 : 1;
    r.portText = "4";
    r.baudText = "19200";
    r.parityIndex = 1;
    r.dataBitsIndex = 0;
    r.stopBitsIndex = 1;
    r.flowIndex = 2;
    r.client = client;
    r.clientAddress = "old.host";
    r.clientPort = "99";
    r.serverPort = "77";
    return r;
}

void expectSame(const TConnectionRequest& got, const TConnectionRequest& want) {
    EXPECT_EQ(got.page, want.page);
    EXPECT_EQ(got.portText, want.portText);
    EXPECT_EQ(got.baudText, want.baudText);
    EXPECT_EQ(got.parityIndex, want.parityIndex);
    EXPECT_EQ(got.dataBitsIndex, want.dataBitsIndex);
    EXPECT_EQ(got.stopBitsIndex, want.stopBitsIndex);
    EXPECT_EQ(got.flowIndex, want.flowIndex);
    EXPECT_EQ(got.client, want.client);
    EXPECT_EQ(got.clientAddress, want.clientAddress);
    EXPECT_EQ(got.clientPort, want.clientPort);
    EXPECT_EQ(got.serverPort, want.serverPort);
}

TCommandLine parse(const QStringList& arguments) {
    return ParseCommandLine(QStringList{"varnolt"} + arguments);
}

struct Good {
    QStringList arguments;
    Link link;
    Edit fields; // the stored fields as the command line leaves them
    QString device = {};
    QString logFile = {};
};

void serial(TConnectionRequest& r, const char* port) {
    r.page = 0;
    r.portText = port;
}

TEST(CommandLine, OpensWhatItNames) {
    const Good table[] = {
        {{}, Link::None, [](auto&) {}},
        {{"--port", "3"}, Link::Serial, [](auto& r) { serial(r, "3"); }},
        {{"--port", "1", "--baud", "115200", "--parity", "even", "--data-bits", "7", "--stop-bits",
          "2", "--flow", "rts-cts"},
         Link::Serial,
         [](auto& r) {
             serial(r, "1");
             r.baudText = "115200";
             r.parityIndex = 2;
             r.dataBitsIndex = 0;
             r.stopBitsIndex = 1;
             r.flowIndex = 1;
         }},
        // Any rate from 1 baud up: the high ones and the odd ones go to the device.
        {{"--port", "1", "--baud", "921600"},
         Link::Serial,
         [](auto& r) {
             serial(r, "1");
             r.baudText = "921600";
         }},
        {{"--port", "1", "--baud", "56700"},
         Link::Serial,
         [](auto& r) {
             serial(r, "1");
             r.baudText = "56700";
         }},
        {{"--port", "9", "--parity", "None", "--data-bits", "8", "--stop-bits", "1", "--flow",
          "XON-XOFF"},
         Link::Serial,
         [](auto& r) {
             serial(r, "9");
             r.parityIndex = 0;
             r.dataBitsIndex = 1;
             r.stopBitsIndex = 0;
             r.flowIndex = 3;
         }},
        // Parity by the letter the status bar shows; words and "=" as Qt takes them.
        {{"-port", "2", "-parity", "S", "--baud=300", "--flow=dtr-dsr"},
         Link::Serial,
         [](auto& r) {
             serial(r, "2");
             r.parityIndex = 4;
             r.baudText = "300";
             r.flowIndex = 2;
         }},
        // A device is opened as the number it is mapped to, here COM6.
        {{"--device", "/dev/ttyUSB0", "--parity", "m"},
         Link::Serial,
         [](auto& r) {
             serial(r, "6");
             r.parityIndex = 3;
         },
         "/dev/ttyUSB0"},
        {{"--connect", "127.0.0.1:23"},
         Link::Client,
         [](auto& r) {
             r.page = 1;
             r.client = true;
             r.clientAddress = "127.0.0.1";
             r.clientPort = "23";
         }},
        {{"--connect", "device.lab.example:65535", "--log", "session.txt"},
         Link::Client,
         [](auto& r) {
             r.page = 1;
             r.client = true;
             r.clientAddress = "device.lab.example";
             r.clientPort = "65535";
         },
         {},
         "session.txt"},
        {{"--listen", "5000"},
         Link::Server,
         [](auto& r) {
             r.page = 1;
             r.client = false;
             r.serverPort = "5000";
         }},
        // A log without a link: the dialog opens as usual.
        {{"--log", "/tmp/a b.log"}, Link::None, [](auto&) {}, {}, "/tmp/a b.log"},
    };
    for (const Good& row : table) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        TCommandLine line = parse(row.arguments);
        ASSERT_EQ(line.action, Action::Run) << line.error.toStdString();
        EXPECT_EQ(line.link, row.link);
        EXPECT_EQ(line.device, row.device);
        EXPECT_EQ(line.logFile, row.logFile);
        if (!line.device.isEmpty()) line.port = 6;
        for (bool client : {true, false}) {
            TConnectionRequest want = stored(client);
            row.fields(want);
            expectSame(LinkRequest(line, stored(client)), want);
        }
    }
}

TEST(CommandLine, HelpAndVersionWinOverTheRest) {
    EXPECT_EQ(parse({"--help"}).action, Action::Help);
    EXPECT_EQ(parse({"-h", "--port", "3"}).action, Action::Help);
    EXPECT_EQ(parse({"--port", "0", "--help"}).action, Action::Help);
    EXPECT_EQ(parse({"--version"}).action, Action::Version);
    EXPECT_TRUE(CommandLineVersion().startsWith("varnolt "));
    // The help names every option with its value, and how to run the program.
    const QString help = CommandLineHelp();
    EXPECT_TRUE(help.startsWith("Usage: varnolt [options]\n"));
    for (const char* option :
         {"--port <n>", "--device <path>", "--baud <rate>", "--parity <parity>",
          "--data-bits <bits>", "--stop-bits <bits>", "--flow <flow>", "--connect <host:port>",
          "--listen <port>", "--log <file>", "--new-instance", "--help", "--version"})
        EXPECT_TRUE(help.contains(option)) << option;
}

TEST(CommandLine, SeveralLinksOpenAWindowEach) {
    // Ports, devices, servers to connect to, ports to listen on, in that
    // order; the serial settings go with every serial link.
    const TCommandLine line =
        parse({"--listen", "5000", "--connect", "10.0.0.5:23", "--device", "/dev/ttyUSB0", "--baud",
               "115200", "--port", "2", "--connect", "h:7", "--log", "a.log"});
    ASSERT_EQ(line.action, Action::Run) << line.error.toStdString();
    EXPECT_EQ(line.link, Link::Serial);
    EXPECT_EQ(line.port, 2);
    EXPECT_EQ(line.baud, 115200);
    EXPECT_EQ(line.logFile, "a.log");
    EXPECT_FALSE(line.newInstance);
    ASSERT_EQ(line.more.size(), 4u);
    EXPECT_EQ(line.more[0].link, Link::Serial);
    EXPECT_EQ(line.more[0].device, "/dev/ttyUSB0");
    EXPECT_EQ(line.more[0].baud, 115200);
    EXPECT_EQ(line.more[1].link, Link::Client);
    EXPECT_EQ(line.more[1].host, "10.0.0.5");
    EXPECT_EQ(line.more[1].tcpPort, 23);
    EXPECT_EQ(line.more[2].host, "h");
    EXPECT_EQ(line.more[2].tcpPort, 7);
    EXPECT_EQ(line.more[3].link, Link::Server);
    EXPECT_EQ(line.more[3].tcpPort, 5000);
    EXPECT_FALSE(line.more[3].baud); // settings of a serial link only
    EXPECT_TRUE(line.more[3].logFile.isEmpty());
    EXPECT_TRUE(parse({"--new-instance"}).newInstance);
}

struct Bad {
    QStringList arguments;
    const char* message; // the message holds this
};

TEST(CommandLine, RefusesWhatItCannotOpenWithAMessage) {
    const Bad table[] = {
        {{"--bogus"}, "Unknown option 'bogus'."},
        {{"--port"}, "Missing value after '--port'."},
        {{"COM1"}, "'COM1': Varnolt takes options only."},
        {{"--port", "0"}, "--port '0': a port is a number from 1 to 9."},
        {{"--port", "10"}, "--port '10': a port is a number from 1 to 9."},
        {{"--port", "-1"}, "--port '-1'"},
        {{"--port", "three"}, "--port 'three'"},
        {{"--port", " 3"}, "--port ' 3'"},
        {{"--port", "1", "--baud", "fast"},
         "--baud 'fast': a rate is a whole number of baud, such as 9600 or 921600."},
        {{"--port", "1", "--baud", "0"}, "--baud '0': a rate is"},
        {{"--port", "1", "--baud", "-9600"}, "--baud '-9600'"},
        {{"--port", "1", "--baud", "4294967296"}, "--baud '4294967296'"},
        {{"--port", "1", "--parity", "x"}, "--parity 'x': none, odd, even, mark or space."},
        {{"--port", "1", "--data-bits", "6"}, "--data-bits '6': 7 or 8."},
        {{"--port", "1", "--stop-bits", "1.5"}, "--stop-bits '1.5': 1 or 2."},
        {{"--port", "1", "--flow", "hardware"}, "--flow 'hardware'"},
        {{"--device", ""}, "--device: the path of a serial device is missing."},
        {{"--connect", "host"}, "--connect 'host': give a host and a port"},
        {{"--connect", ":23"}, "--connect ':23'"},
        {{"--connect", "host:0"}, "--connect 'host:0'"},
        {{"--connect", "host:65536"}, "--connect 'host:65536'"},
        {{"--connect", "host:23x"}, "--connect 'host:23x'"},
        {{"--listen", "0"}, "--listen '0': a port is a number from 1 to 65535."},
        {{"--listen", "70000"}, "--listen '70000'"},
        // A bad link among good ones opens none of them.
        {{"--port", "1", "--connect", "h:0"}, "--connect 'h:0'"},
        {{"--device", "/dev/ttyS0", "--listen", "23", "--port", "12"}, "--port '12'"},
        {{"--baud", "9600"}, "--baud is a serial setting: give --port or --device with it."},
        {{"--connect", "h:1", "--parity", "even"}, "--parity is a serial setting"},
        {{"--log", ""}, "--log: the file's name is missing."},
    };
    for (const Bad& row : table) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        const TCommandLine line = parse(row.arguments);
        ASSERT_EQ(line.action, Action::Error);
        EXPECT_TRUE(line.error.contains(row.message)) << line.error.toStdString();
        EXPECT_EQ(line.link, Link::None); // nothing opens
    }
}

} // namespace
