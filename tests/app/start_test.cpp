// Start-up with a link from the command line: the first tick opens it without
// showing the connection dialog; a link that does not open is reported as the
// dialog's Connect reports it, and the dialog then opens. And the program's
// own icon on its windows.

#include "app/command_line.h"
#include "serial/serial32.h"
#include "session/device_ports.h"
#include "tests/support/main_window.h"
#include "tests/support/pty_pair.h"
#include "tests/support/serial_servers.h"
#include "windows/About.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

class Start : public MainWindowTest {
protected:
    // The first tick, as the shown window's timer runs it; true when the
    // dialog was on screen during it (it is then cancelled at once).
    bool firstTickShowedTheDialog() {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = dialog().isVisible();
            dialog().reject();
        });
        form().FirstShow = true;
        tick();
        RunEventLoop(0);
        return shown;
    }

    TConnectionRequest fromCommandLine(const QStringList& arguments) {
        const TCommandLine line = ParseCommandLine(QStringList{"varnolt"} + arguments);
        EXPECT_EQ(line.action, TCommandLine::Action::Run) << line.error.toStdString();
        return LinkRequest(line, dialog().Request());
    }
};

TEST_F(Start, ALinkFromTheCommandLineOpensAtTheFirstTickWithoutTheDialog) {
    LoopbackServer server;
    const QString port = QString::number(server.port());
    forms().ConnectAtFirstTick(fromCommandLine({"--connect", "127.0.0.1:" + port}));
    // The fields hold it from the start: the status texts and the settings
    // file read them.
    EXPECT_EQ(dialog().PageIndex(), 1);
    EXPECT_EQ(dialog().ClientAddressEdit->text(), "127.0.0.1");
    EXPECT_EQ(dialog().ClientPortEdit->text(), port);

    EXPECT_FALSE(firstTickShowedTheDialog());
    EXPECT_EQ(session().ConnectionMode(), cmTCPClient);
    ASSERT_TRUE(server.waitForClients(1));
    ASSERT_TRUE(WaitUntil([&] { return session().ControlSocket()->IsConnected(); }));
    EXPECT_EQ(boxes.texts(), QStringList());
    form().UpdateStatus();
    EXPECT_TRUE(form().windowTitle().startsWith("Varnolt - [TCPIP Client - Host:"));

    // Later, Connection > Connect shows the dialog as always.
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = dialog().isVisible();
        dialog().reject();
    });
    RunHandler([this] { form().Connect1Click(); });
    EXPECT_TRUE(shown);
}

TEST_F(Start, APortThatDoesNotOpenIsReportedAsConnectDoesThenTheDialogOpens) {
    program.write("not-a-tty", "x");
    program.write(program.iniPath(), "[Ports]\r\nCOM1=" + program.path("not-a-tty").toLocal8Bit());
    forms().ConnectAtFirstTick(fromCommandLine({"--port", "1", "--baud", "115200"}));

    EXPECT_TRUE(firstTickShowedTheDialog());
    // Connect's own message, which goes on to name the cause.
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("Cannot connect to RS232 port 1\n"))
        << boxes.texts()[0].toStdString();
    EXPECT_EQ(session().ConnectionMode(), cmNone);
    // The dialog shows what was asked for, to be mended there.
    EXPECT_EQ(dialog().PageIndex(), 0);
    EXPECT_EQ(dialog().BaudCombo->currentText(), "115200");
}

TEST_F(Start, PathsFromTheCommandLineKeepTheirBytes) {
    // Names that are not UTF-8, as a shell hands them over whatever the locale.
    PtyPair pty(9);
    program.write(program.iniPath(), ""); // the device has no number yet
    const QByteArray folder = QFile::encodeName(program.path(""));
    const QByteArray log = folder + "\xff\xfe.log";
    const QByteArray device = folder + "\xfe\xff-adapter";
    ASSERT_EQ(::symlink(pty.slavePath().constData(), device.constData()), 0);
    const char* argv[] = {"varnolt", "--device", device.constData(), "--log", log.constData()};
    const TCommandLine line = ParseCommandLine(CommandLineArguments(5, argv));
    ASSERT_EQ(line.action, TCommandLine::Action::Run) << line.error.toStdString();

    const TDevicePort mapped = MapDevicePort(line.device);
    ASSERT_EQ(mapped.port, 1) << mapped.error.toStdString();
    EXPECT_EQ(program.read(program.iniPath()), "[Ports]\r\nCOM1=" + device + "\r\n");
    TCommandLine opened = line;
    opened.port = mapped.port;
    forms().ConnectAtFirstTick(LinkRequest(opened, dialog().Request()));
    ASSERT_TRUE(form().LogToFile(line.logFile));
    EXPECT_FALSE(firstTickShowedTheDialog());
    EXPECT_TRUE(session().Serial()->Active()) << boxes.texts().join('\n').toStdString();
    form().StopLiveLog();

    const int fd = ::open(log.constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    ASSERT_TRUE(file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    EXPECT_TRUE(file.readAll().contains("COMMAND>Connect COM1 "));
    const QList<QByteArray> names = program.names();
    EXPECT_TRUE(names.contains("\xff\xfe.log"));
    EXPECT_EQ(std::ranges::count_if(names, [](const QByteArray& n) { return n.endsWith(".log"); }),
              1); // no other log made
}

TEST_F(Start, ARemotePortFromTheCommandLineOpensThroughSer2net) {
    PtyPair board(9);
    Ser2net server(board.slavePath());
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    program.write(program.iniPath(), "");
    const QByteArray url = server.url();
    const char* argv[] = {"varnolt", "--device", url.constData(), "--baud", "57600"};
    TCommandLine line = ParseCommandLine(CommandLineArguments(5, argv));
    ASSERT_EQ(line.action, TCommandLine::Action::Run) << line.error.toStdString();
    const TDevicePort mapped = MapDevicePort(line.device);
    ASSERT_EQ(mapped.port, 1) << mapped.error.toStdString();
    EXPECT_EQ(program.read(program.iniPath()), "[Ports]\r\nCOM1=" + server.url() + "\r\n");
    line.port = mapped.port;
    forms().ConnectAtFirstTick(LinkRequest(line, dialog().Request()));
    EXPECT_FALSE(firstTickShowedTheDialog());
    ASSERT_EQ(session().ConnectionMode(), cmRS232) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(board.lineRate(), 57600u);
    board.send("hello\r\n");
    EXPECT_TRUE(tickUntil([&] { return unstampedLines().contains("[t] REMOTE >hello"); }))
        << unstampedLines().join('|').toStdString();
}

TEST_F(Start, APlainTcpPortAsARemotePortIsSaidOnceAndUsedAsItIs) {
    ScriptedServer server("");
    const QByteArray url = server.url();
    const char* argv[] = {"varnolt", "--device", url.constData()};
    TCommandLine line = ParseCommandLine(CommandLineArguments(3, argv));
    line.port = MapDevicePort(line.device).port;
    ASSERT_EQ(line.port, 1);
    forms().ConnectAtFirstTick(LinkRequest(line, dialog().Request()));
    EXPECT_FALSE(firstTickShowedTheDialog());
    ASSERT_EQ(session().ConnectionMode(), cmRS232) << boxes.texts().join('\n').toStdString();
    const QByteArray said = "[t] COMMAND>127.0.0.1:" + QByteArray::number(server.port()) +
                            " offers no serial control; connected as a plain link";
    EXPECT_EQ(unstampedLines().count(said), 1) << unstampedLines().join('|').toStdString();
    server.send("plain\r\n");
    EXPECT_TRUE(tickUntil([&] { return unstampedLines().contains("[t] REMOTE >plain"); }));
    EXPECT_EQ(unstampedLines().count(said), 1);
}

TEST_F(Start, EveryWindowShowsTheProgramsOwnIcon) {
    const QIcon icon = form().windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 48})
        EXPECT_EQ(icon.pixmap(size).width(), size) << size;
    EXPECT_EQ(forms().about().windowIcon().cacheKey(), icon.cacheKey());
    EXPECT_EQ(dialog().windowIcon().cacheKey(), icon.cacheKey());
    // Drawn, not blank: the screen's middle is dark, the title bar not.
    const QImage picture = icon.pixmap(48).toImage();
    EXPECT_LT(qGray(picture.pixel(10, 40)), 80);
    EXPECT_GT(picture.pixelColor(24, 9).alpha(), 200);
}

} // namespace
