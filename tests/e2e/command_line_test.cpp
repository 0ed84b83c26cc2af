// The command line: a link opened at start without the dialog, a device
// mapped to a COM number, a port that does not open, and arguments refused
// before any window.

#include "tests/e2e/end_to_end.h"
#include "tests/e2e/socat_pty_pair.h"

#include <QRegularExpression>

namespace {

// Result of one run. A status of -1 means that the program crashed or did not finish in time, so
// neither can pass for an exit code of 0 or 2. The output is kept as raw bytes, since a message
// may quote bytes that are not UTF-8.
struct Ran {
    int status = -1;
    QByteArray out, err;
};

// The program with no display at all: what it refuses, it refuses before
// any window. Through a shell, the arguments can hold any bytes.
Ran runWithoutDisplay(const QStringList& arguments, const QString& shell = QString()) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With both display variables gone and xcb forced below, creating a GUI application makes Qt
    // abort. That is no normal exit, so status stays -1 and the test fails: a run with the
    // expected status never got as far as a window. A platform such as offscreen, inherited from
    // the caller, would hide this.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(env);
    // After -c and its script, sh takes the next argument as $0 and the rest as $1 onwards. A
    // script therefore starts the program as "$0", and with exec the exit code read here is the
    // program's own, not the shell's.
    if (shell.isEmpty())
        program.start(QStringLiteral(VARNOLT_PROGRAM), arguments);
    else
        program.start(QStringLiteral("/bin/sh"),
                      QStringList{"-c", shell, QStringLiteral(VARNOLT_PROGRAM)} + arguments);
    Ran ran;
    // On a timeout out and err stay empty too, and the QProcess destructor kills what still runs.
    if (!program.waitForFinished(30000)) return ran;
    // exitCode() means something only after a normal exit.
    if (program.exitStatus() == QProcess::NormalExit) ran.status = program.exitCode();
    ran.out = program.readAllStandardOutput();
    ran.err = program.readAllStandardError();
    return ran;
}

} // namespace

// The error output is compared whole, so a stray warning from a library would fail a row as well.
// For --bogus it must be exactly "varnolt: Unknown option 'bogus'." and then the line pointing to
// --help, with nothing on standard output.
TEST(CommandLine, ABadArgumentIsRefusedWithAMessageAndStatus2) {
    const struct {
        QStringList arguments;
        QByteArray message;
    } table[] = {
        {{"--port", "0"}, "--port '0': a port is a number from 1 to 9."},
        {{"--bogus"}, "Unknown option 'bogus'."},
        {{"--connect", "localhost"},
         "--connect 'localhost': give a host and a port from 1 to 65535, as in 192.168.1.20:23."},
        {{"--device", "/nonexistent/ttyUSB0"},
         "--device '/nonexistent/ttyUSB0': there is no such device."},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        const Ran ran = runWithoutDisplay(row.arguments);
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.err, "varnolt: " + row.message + "\nTry 'varnolt --help' for the options.\n");
        EXPECT_EQ(ran.out, "");
    }
}

TEST(CommandLine, APathThatIsNotUtf8KeepsItsBytes) {
    // As a shell hands it over, in a C locale as in any other.
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        // The doubled backslashes reach printf as \377\376, octal for the bytes FF FE, which occur
        // in no UTF-8 text. The message must quote the same two bytes, not replacement characters.
        // LC_ALL overrides whatever other locale variables were inherited.
        const Ran ran = runWithoutDisplay(
            {},
            QStringLiteral("LC_ALL=%1 exec \"$0\" --device \"$(printf '/nonexistent/\\377\\376')\"")
                .arg(QLatin1String(locale)));
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.err, "varnolt: --device '/nonexistent/\xff\xfe': there is no such device.\n"
                           "Try 'varnolt --help' for the options.\n");
    }
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
    Ran ran = runWithoutDisplay({"--help"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_TRUE(ran.out.startsWith("Usage: varnolt [options]\n")) << ran.out.toStdString();
    EXPECT_TRUE(ran.out.contains("--connect <host:port>"));
    EXPECT_EQ(ran.err, "");
    ran = runWithoutDisplay({"--version"});
    EXPECT_EQ(ran.status, 0);
    // Any three-part number passes, such as 1.4.0, so a new version needs no change here.
    EXPECT_TRUE(QRegularExpression("^varnolt \\d+\\.\\d+\\.\\d+\n$")
                    .match(QString::fromLatin1(ran.out))
                    .hasMatch())
        << ran.out.toStdString();
}

using CommandLineStart = EndToEnd;

TEST_F(CommandLineStart, ConnectOpensTheLinkWithoutTheDialogAndTheSettingsKeepIt) {
    LoopbackServer peers;
    const QString port = QString::number(peers.port());
    start({"--connect", "127.0.0.1:" + port});
    ASSERT_TRUE(varnolt->started());
    ASSERT_TRUE(peers.waitForClients(1));
    // The host part is left open because it differs between machines; address and port must be
    // those of the argument.
    ASSERT_TRUE(varnolt->waitCaption(QRegularExpression(
        "^Varnolt - \\[TCPIP Client - Host:[^,]*,  Address:127\\.0\\.0\\.1,  Port:" + port +
        "\\]$")))
        << varnolt->caption().toStdString();
    // A dialog that had opened would still be there: only a user closes it.
    EXPECT_TRUE(display.windows(ExactName(VarnoltUser::DialogCaption)).isEmpty());

    ASSERT_TRUE(varnolt->setSendText("hello") && varnolt->pressEnter());
    ASSERT_TRUE(PeerGot(peers.peer(0), "hello"));
    ASSERT_EQ(varnolt->exit(), 0);
    // Read only after exit(), since closing writes the file. Against the defaults of Settings()
    // just these three keys differ: address and port from the command line, and the page.
    EXPECT_EQ(folder.read("varnolt.ini"),
              CrLfLines(Settings(
                  {{"TCPIPAddress", "127.0.0.1"}, {"TCPIPClientPort", port}, {"Page", "1"}})));
}

TEST_F(CommandLineStart, ALogNamedThereHoldsTheLinkFromItsFirstLine) {
    LoopbackServer peers;
    const QString port = QString::number(peers.port());
    // A relative name: from the folder the program was started in.
    start({"--connect", "127.0.0.1:" + port, "--log", "session.log"});
    ASSERT_TRUE(varnolt->started());
    ASSERT_TRUE(peers.waitForClients(1));
    ASSERT_TRUE(varnolt->setSendText("hello") && varnolt->pressEnter());
    // Waiting for hello to arrive before the peer answers fixes the order the log is checked for:
    // LOCAL first, then REMOTE.
    ASSERT_TRUE(PeerGot(peers.peer(0), "hello"));
    peers.peer(0).send("hi\r");
    // Written as the line completes, not at the end.
    ASSERT_TRUE(Eventually([&] { return folder.read("session.log").contains("REMOTE >hi"); }))
        << folder.read("session.log").toStdString();
    ASSERT_EQ(varnolt->exit(), 0);
    // Checked after exit() because the last lines come from the close. A pattern must match its
    // whole line, so the trailing space after "Trying to connect" counts, and the final pattern is
    // a line of one single space.
    EXPECT_TRUE(
        LinesMatch(folder.read("session.log"), {"[{T}] COMMAND>Trying to connect ",
                                                "[{T}] COMMAND>Connected TCPIP Client - Host:{*},  "
                                                "Address:127.0.0.1,  Port:" +
                                                    port,
                                                "[{T}] LOCAL  >hello", "[{T}] REMOTE >hi",
                                                // The close, as the view ends.
                                                "[{T}] COMMAND>Disonnect {DATE}",
                                                "[{T}] COMMAND>Disconnected TCPIP Client - "
                                                "Host:{*},  Address:,  Port:" +
                                                    port,
                                                " "}));
}

TEST_F(CommandLineStart, ADeviceIsMappedToTheFirstFreeComNumberAndOpened) {
    SocatPtyPair line(folder.aside(QString()));
    ASSERT_TRUE(line.ok()) << line.error().toStdString();
    start({"--device", line.programSide(), "--baud", "115200", "--parity", "even"});
    ASSERT_TRUE(varnolt->started());
    // 115200 and E come from the arguments; 8 and 1 are the defaults, as no argument gives data or
    // stop bits.
    ASSERT_TRUE(varnolt->waitCaption("Varnolt - [COM1 115200,E,8,1]"))
        << varnolt->caption().toStdString();
    ASSERT_TRUE(varnolt->setSendText("AT") && varnolt->pressEnter());
    ASSERT_TRUE(line.waitReceived("AT"));
    ASSERT_EQ(varnolt->exit(), 0);
    // The mapping is stored in a [Ports] section ahead of the other settings. Port keeps its
    // default of 1, which fits COM1, and even parity is stored as the number 2.
    EXPECT_EQ(folder.read("varnolt.ini"),
              CrLfLines(QStringList{"[Ports]", "COM1=" + line.programSide()} +
                        Settings({{"Baud", "115200"}, {"Parity", "2"}})));
}

TEST_F(CommandLineStart, APortThatDoesNotOpenIsReportedThenTheDialogOpens) {
    // An ordinary file gets past the check that refuses a missing device with status 2, but it is
    // no serial line, so the failure comes at opening, when there is a window to report it in.
    ASSERT_TRUE(folder.write("not-a-tty", "x"));
    start({"--device", folder.path("not-a-tty")});
    ASSERT_TRUE(varnolt->started());
    const WindowId box = display.waitForWindow(QStringLiteral("Error"));
    ASSERT_NE(box, 0u) << "no error box";
    // The error box has to be gone before the dialog is waited for: the test checks the order of
    // the two, not just that both appear.
    ASSERT_TRUE(display.keys(box, {"Return"}) && display.waitUntilGone(QStringLiteral("Error")));
    ASSERT_NE(varnolt->waitForDialog(), 0u) << "the dialog did not open after the error";
    ASSERT_TRUE(varnolt->cancelDialog());
    // The bare name, without a link in brackets, shows that no port was left open.
    EXPECT_EQ(varnolt->caption(), "Varnolt");
}

TEST_F(CommandLineStart, ASecondStartOpensItsLinksInWindowsOfTheFirst) {
    LoopbackServer first, second, third;
    start({"--connect", "127.0.0.1:" + QString::number(first.port())});
    ASSERT_TRUE(varnolt->started());
    // The first program must be up and connected before the second start, which has to find it
    // running.
    ASSERT_TRUE(first.waitForClients(1));

    // Started again from the desktop, with two links: handed to the running
    // program, which opens a window for each; this start ends at once.
    QProcess again;
    // The second start gets the display, home and runtime folder of the test, not those of whoever
    // runs the tests.
    QProcessEnvironment env = display.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), folder.home());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.runtime());
    again.setProcessEnvironment(env);
    again.start(folder.exe(), {"--connect", "127.0.0.1:" + QString::number(second.port()),
                               "--connect", "127.0.0.1:" + QString::number(third.port())});
    // A start that opened windows of its own would keep running and fail here by timeout.
    ASSERT_TRUE(again.waitForFinished(30000));
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again.exitCode(), 0);
    ASSERT_TRUE(second.waitForClients(1));
    ASSERT_TRUE(third.waitForClients(1));
    for (const LoopbackServer* server : {&second, &third}) {
        const QString profile = QStringLiteral("127.0.0.1-%1").arg(server->port());
        EXPECT_TRUE(Eventually([&] {
            return display.windows(QStringLiteral("\\(%1\\)$").arg(profile)).size() == 1;
        })) << profile.toStdString();
    }
    // The first window's link goes on.
    first.peer(0).send("still\r");
    captureContaining("REMOTE >still");

    // File > Exit ends the program with every window; each kept its profile.
    ASSERT_EQ(varnolt->exit(), 0);
    for (const LoopbackServer* server : {&second, &third})
        EXPECT_TRUE(
            folder.exists(QStringLiteral("profiles/127.0.0.1-%1/varnolt.ini").arg(server->port())));
    // One line per window in the order they were opened: "-" for the first, then the two profiles
    // in the order of the arguments.
    EXPECT_EQ(folder.read(QStringLiteral("profiles/windows.txt")),
              QStringLiteral("-\r\n127.0.0.1-%1\r\n127.0.0.1-%2\r\n")
                  .arg(second.port())
                  .arg(third.port())
                  .toLatin1());
}
