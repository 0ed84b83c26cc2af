// The main window as the user meets it: start, connect, receive, status,
// view commands and close. Real loopback peers; the receive tick by hand.

#include "platform/base/clock.h"
#include "platform/files/profile.h"
#include "platform/widgets/common_dialogs.h"
#include "platform/widgets/status_bar.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

using Lines = QList<QByteArray>;

bool buttonsEnabled(const TForm1& f) {
    return f.Button1->isEnabled() && f.Button2->isEnabled() && f.Button3->isEnabled() &&
           f.Button4->isEnabled() && f.Button5->isEnabled();
}
// Not the negation of buttonsEnabled: with some buttons on and others off both return false, so a
// half-switched row fails whichever of the two a test expects.
bool buttonsDisabled(const TForm1& f) {
    return !f.Button1->isEnabled() && !f.Button2->isEnabled() && !f.Button3->isEnabled() &&
           !f.Button4->isEnabled() && !f.Button5->isEnabled();
}

class MainWindow : public MainWindowTest {};

TEST_F(MainWindow, StartsEmptyAndNotConnected) {
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(panel(0), "Not Connected");
    // Panel 0 is checked above and has a text from the start; 1 to 8 must be blank. The index is
    // printed so that a failure tells which panel it was.
    for (int i = 1; i < 9; ++i)
        EXPECT_EQ(panel(i), "") << i;
    EXPECT_EQ(form().windowTitle(), "Varnolt");
    EXPECT_EQ(ApplicationTitle(), "Varnolt");
    EXPECT_TRUE(buttonsDisabled(form()));
    EXPECT_TRUE(form().AsASCII1->isChecked());
    EXPECT_FALSE(form().AsHex1->isChecked());
    EXPECT_EQ(session().ConnectionMode(), cmNone);
}

TEST_F(MainWindow, ReadsTheFunctionKeysByTheStoreRules) {
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(form().FEdit(n)->text(), "") << n;
    // Blanks around a value and quotes enclosing it are both dropped on reading: "  padded  "
    // comes back as "padded" and "\"quoted\"" as "quoted".
    program.write(program.iniPath(), "[FunctionKeys]\r\nF3=  padded  \r\nF4=\"quoted\"\r\n");
    // The forms already exist when the file is written, so they are built anew for its values to
    // reach the boxes.
    destroyForms();
    openForms();
    EXPECT_EQ(form().FEdit(3)->text(), "padded");
    EXPECT_EQ(form().FEdit(4)->text(), "quoted");
}

TEST_F(MainWindow, TheFirstTickOpensTheDialogAndCancelChangesNothing) {
    form().FormShow();
    bool opened = false;
    // The dialog is answered from inside the tick: the zero timer is queued first and runs once
    // the dialog's event loop turns. Queued after tick() it would come too late, as the tick does
    // not return until the dialog is closed.
    QTimer::singleShot(0, [&] {
        opened = dialog().isVisible();
        dialog().reject();
    });
    tick();
    EXPECT_TRUE(opened);
    // Cancelling uses up the first show just as connecting would, which is why the second tick
    // below opens no dialog.
    EXPECT_FALSE(form().FirstShow);
    EXPECT_EQ(session().ConnectionMode(), cmNone);
    EXPECT_TRUE(lines().isEmpty());

    // Later ticks go straight to receiving.
    tick();
    EXPECT_FALSE(dialog().isVisible());
}

TEST_F(MainWindow, AClientShowsWhatThePeerSendsInAsciiAndHex) {
    LoopbackServer server;
    connectClient("127.0.0.1", server.port());
    EXPECT_EQ(session().ConnectionMode(), cmTCPClient);
    // The view ends with a line holding one blank, a placeholder that the next line to arrive
    // takes over. The real time in each stamp is replaced by "t" so that the lines can be
    // compared.
    EXPECT_EQ(unstampedLines(), Lines({"[t] COMMAND>Trying to connect ", " "}));
    ASSERT_TRUE(server.waitForClients(1));
    ASSERT_TRUE(WaitUntil([&] { return session().ControlSocket()->IsConnected(); }));
    EXPECT_TRUE(
        lines()[1].endsWith("] COMMAND>Connected TCPIP Client - Host:,  Address:127.0.0.1,  Port:" +
                            QByteArray::number(server.port())) ||
        lines()[1].contains("Address:127.0.0.1"));
    form().UpdateStatus();
    EXPECT_EQ(panel(0), "Connected");
    EXPECT_EQ(panel(1), "CLIENT");
    EXPECT_EQ(panel(2), "127.0.0.1");
    EXPECT_EQ(panel(3), "Port: " + QString::number(server.port()));
    EXPECT_TRUE(buttonsEnabled(form()));
    EXPECT_TRUE(form().windowTitle().startsWith("Varnolt - [TCPIP Client - Host:"));

    server.peer(0).send("hello\r\n");
    // Seven bytes: five letters, CR and LF.
    ASSERT_TRUE(tickUntil([&] { return session().RxCount() == 7; }));
    // The first two lines are the connection's own log. CR ends the line and is not shown; the LF
    // behind it opens a line of its own and appears there as character 7.
    EXPECT_EQ(unstampedLines().mid(2), Lines({"[t] REMOTE >hello", "[t] REMOTE >\x07"}));
    form().UpdateStatus();
    EXPECT_EQ(panel(7), "Received: 7");

    RunHandler([&] { form().AsHex1Click(); });
    server.peer(0).send("world\r\n");
    // The counter runs on over the change of display: 7 bytes from before and 7 more.
    ASSERT_TRUE(tickUntil([&] { return session().RxCount() == 14; }));
    // In hex the CR still ends the line but is shown too, as 0D, with no blank after it. The LF
    // starts the next line, 0A, which stays open and so keeps the blank that separates it from a
    // byte to come. What was already shown in ASCII is not redrawn.
    EXPECT_EQ(unstampedLines().mid(2),
              Lines({"[t] REMOTE >hello", "[t] REMOTE >\x07", "[t] COMMAND>Display Set to HEX",
                     "[t] REMOTE >77 6F 72 6C 64 0D", "[t] REMOTE >0A "}));

    // The peer goes: the mode stays, the buttons stay enabled.
    server.peer(0).close();
    ASSERT_TRUE(WaitUntil([&] { return !session().ControlSocket()->IsConnected(); }));
    // The placeholder is last again, so the disconnect message has to be looked for one line above
    // it.
    EXPECT_TRUE(lines().last() == " ");
    EXPECT_TRUE(lines()[lines().size() - 2].contains("] COMMAND>Disconnected TCPIP Client"));
    EXPECT_EQ(panel(0), "Not Connected");
    EXPECT_EQ(session().ConnectionMode(), cmTCPClient);
    EXPECT_TRUE(buttonsEnabled(form()));
}

TEST_F(MainWindow, AServerShowsItsClients) {
    QTcpServer probe; // a free port for the server to take
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    // The port is read before this, since a closed server no longer reports one, and it is
    // released here so that the window's own server can bind it.
    probe.close();
    listen(port);
    EXPECT_EQ(session().ConnectionMode(), cmTCPServer);
    EXPECT_EQ(unstampedLines(), Lines({"[t] COMMAND>Waiting for connection ", " "}));
    form().UpdateStatus();
    EXPECT_EQ(panel(0), "Not Connected");
    EXPECT_EQ(panel(1), "SERVER");
    // In server mode the title speaks of the client too; host and address stay blank while nobody
    // has connected.
    EXPECT_EQ(form().windowTitle(), "Varnolt - [TCPIP Client - Host:,  Address:]");

    LoopbackClient client(port);
    ASSERT_TRUE(client.waitConnected());
    ASSERT_TRUE(WaitUntil([&] { return session().ControlSocket()->IsConnected(); }));
    // CR ends "AB", and "C" is shown at once on an open line without waiting for a CR of its own.
    // All four bytes count, the CR included.
    client.send("AB\rC");
    ASSERT_TRUE(tickUntil([&] { return session().RxCount() == 4; }));
    EXPECT_EQ(unstampedLines().mid(1),
              Lines({"[t] COMMAND>Connected TCPIP Client - Host:,  Address:127.0.0.1",
                     "[t] REMOTE >AB", "[t] REMOTE >C"}));
}

TEST_F(MainWindow, ATickShowsWhatWaitsInHexAndCountsIt) {
    listenAnywhere();
    // The two actions are set directly because AsHex1Click would log "Display Set to HEX", and the
    // view must still be empty when the bytes arrive.
    form().AsHex1->setChecked(true);
    form().AsASCII1->setChecked(false);
    // Hands the bytes to the session as a socket would, with no peer involved. They wait in the
    // ring until a tick takes them.
    SocketDataReceived(&session(), "\x01\x02\x03\x04\x05\x06", 6);
    tick();
    // An empty view: its first line carries no stamp.
    EXPECT_EQ(lines(), Lines({"01 02 03 04 05 06 "}));
    EXPECT_EQ(session().RxCount(), 6);
}

TEST_F(MainWindow, ATickWithoutBytesTouchesNothing) {
    listenAnywhere();
    form().UpdateStatus();
    // A tick that takes bytes rewrites panel 7 with the new count, so a text planted there
    // survives only if the idle tick leaves the panel alone.
    form().StatusBar1->SetPanelText(7, "marker");
    tick();
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(panel(7), "marker");
}

TEST_F(MainWindow, CommandLinesGoBelowAReceivedLineInProgress) {
    listenAnywhere();
    // Logs a line first, so the view is no longer empty and the received lines below get their
    // stamps.
    RunHandler([&] { form().AsASCII1Click(); });
    // No CR follows, so this line is still open when the command lines come. They must neither be
    // joined to it nor let the next byte continue it: 41 has to start a REMOTE line of its own.
    SocketDataReceived(&session(), "part", 4);
    tick();
    RunHandler([&] { form().AsHex1Click(); });
    RunHandler([&] { form().AsHex1Click(); }); // already hex: logged all the same
    SocketDataReceived(&session(), "\x41", 1);
    tick();
    EXPECT_EQ(unstampedLines(), Lines({"[t] COMMAND>Display Set to ASCII", "[t] REMOTE >part",
                                       "[t] COMMAND>Display Set to HEX",
                                       "[t] COMMAND>Display Set to HEX", "[t] REMOTE >41 "}));
}

TEST_F(MainWindow, DisconnectLogsTheDateEvenWhenIdle) {
    // With the clock fixed both the stamp and the date can be compared exactly. The date is month,
    // day and two-digit year, so 14 December 2024 reads 12/14/24.
    FixedClock clock(QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27)));
    RunHandler([&] { form().Disconnect1Click(); });
    EXPECT_EQ(lines(), Lines({"[14:03:27] COMMAND>Disonnect 12/14/24", " "}));
    EXPECT_EQ(session().ConnectionMode(), cmNone);
}

TEST_F(MainWindow, ViewCommandsClearCopySaveAndFont) {
    form().LogCommand("one");
    form().LogCommand("two");
    form().Memo1->SelectAll();
    RunHandler([&] { form().Copy1Click(); });
    // The selection runs through the placeholder, so the copied text ends with a line break and
    // its single blank.
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith("COMMAND>two\n "));

    const QString capture = program.path("capture.txt");
    // Answers in place of the file dialog: a path means the user chose it, an empty optional that
    // he cancelled. The request carries the title the dialog would have shown.
    SetFileDialogAnswerer([&](const FileDialogRequest& r) -> std::optional<QString> {
        EXPECT_EQ(r.title, "Save Terminal Data");
        return capture;
    });
    RunHandler([&] { form().SaveTerminalData1Click(); });
    // Every line is closed with CR LF, the placeholder at the end included.
    EXPECT_EQ(program.read("capture.txt"), lines().join("\r\n") + "\r\n");

    SetFileDialogAnswerer([&](const FileDialogRequest&) { return std::optional<QString>(); });
    // Known contents are put into the file first, so that a write after the cancel would be
    // noticed.
    program.write("capture.txt", "kept");
    RunHandler([&] { form().SaveTerminalData1Click(); }); // cancelled: nothing written
    EXPECT_EQ(program.read("capture.txt"), "kept");

    program.makeUnwritable();
    SetFileDialogAnswerer([&](const FileDialogRequest&) {
        return std::optional<QString>(program.path("not-a-folder/capture.txt"));
    });
    RunHandler([&] { form().SaveTerminalData1Click(); });
    // The reason at the end is the system's own: some part of the path exists but is no folder. A
    // part that did not exist would give a different text.
    EXPECT_EQ(boxes.texts().last(), "Cannot create file " +
                                        program.path("not-a-folder/capture.txt") +
                                        ": Not a directory");
    SetFileDialogAnswerer({});

    QFont chosen("Courier New");
    chosen.setPixelSize(15);
    SetFontDialogAnswerer([&](const QFont& current) {
        // The font dialog must start from the font the view has now, 11 pixels high, and not from
        // some default of its own.
        EXPECT_EQ(current.pixelSize(), 11);
        return std::optional<QFont>(chosen);
    });
    RunHandler([&] { form().SetTerminalFont1Click(); });
    SetFontDialogAnswerer({});
    EXPECT_EQ(form().Memo1->font().pixelSize(), 15);

    RunHandler([&] { form().ClearTextWindow1Click(); });
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(MainWindow, ASlowReceiverLosesNothing) {
    LoopbackServer server;
    connectClient("127.0.0.1", server.port());
    ASSERT_TRUE(server.waitForClients(1));
    ASSERT_TRUE(WaitUntil([&] { return session().ControlSocket()->IsConnected(); }));
    // Three times what the ring holds, while nobody ticks.
    const int64_t total = 3 * TLinkSession::RxRingSize;
    server.peer(0).stream(total, false);
    // Sockets are served during this time but no tick drains the ring, so it can fill up. The
    // bytes beyond its size, at least two thirds of them, have to be held back until there is
    // room.
    RunEventLoop(300);
    ASSERT_TRUE(tickUntil([&] { return session().RxCount() == total; }, 60000));
    const QByteArray shown = ReceivedPayloads(lines(), false);
    const QByteArray expected = AsShown(StreamBytes(0, total), false);
    // The sizes are compared first and the contents only as true or false, so a failure prints two
    // numbers instead of the whole stream.
    EXPECT_EQ(shown.size(), expected.size());
    EXPECT_TRUE(shown == expected);
}

TEST_F(MainWindow, ATickOutOfTimeLeavesTheRestWaitingForTheNext) {
    listenAnywhere();
    form().AddTerminalLine("start"); // every received line is stamped
    form().ReceiveBudgetMs = 0;      // no time: one slice a tick
    const int64_t total = 200000;
    const QByteArray sent = StreamBytes(0, total);
    for (const bool hex : {false, true}) {
        if (hex) RunHandler([&] { form().AsHex1Click(); }); // ends the ASCII run's last line
        // Payloads are gathered from the present last line on, which keeps the ASCII pass's lines
        // out of the hex pass's comparison.
        const qsizetype from = lines().size() - 1;
        // Without this the second pass would start at 200000, and the check that the first tick
        // took less than the total could not hold.
        session().ResetCounters();
        SocketDataReceived(&session(), sent.constData(), int32_t(total));
        tick();
        const int32_t first = session().RxCount();
        EXPECT_GT(first, 0);
        EXPECT_LT(first, total);
        // Taken and waiting must add up to the 200000 bytes sent: a tick that runs out of time may
        // not take bytes off the ring that it does not show.
        EXPECT_EQ(session().RxRing().Waiting(), size_t(total - first)); // left on the link
        EXPECT_EQ(panel(7), "Received: " + QString::number(first));
        EXPECT_TRUE(ReceivedPayloads(lines(), hex, from) == AsShown(sent.left(first), hex)) << hex;

        // The remaining ticks must carry on exactly where the first one stopped, so the whole text
        // is compared again: no byte lost, doubled or reordered where two slices meet.
        ASSERT_TRUE(tickUntil([&] { return session().RxCount() == total; }));
        EXPECT_TRUE(ReceivedPayloads(lines(), hex, from) == AsShown(sent, hex)) << hex;
    }
}

TEST_F(MainWindow, ClosingWritesTheSettingsAndAFailedWriteAsksWhatToDo) {
    form().FEdit(1)->setText("AT$0D");
    EXPECT_TRUE(closeMainWindow());
    const QByteArray written = program.read(program.iniPath());
    // Settings that were not touched are written as well, empty ones included, in a fixed order.
    // The function key keeps its text as typed; the code $0D is not turned into a byte here.
    EXPECT_TRUE(
        written.startsWith("[Connection]\r\nPort=1\r\nBaud=9600\r\nParity=0\r\nDataBits=1\r\n"
                           "StopBits=0\r\nFlowControl=0\r\nTCPIPAddress=\r\nTCPIPClientPort=0\r\n"
                           "TCPIPServerPort=0\r\nTCPIPClient=1\r\nPage=0\r\n[FunctionKeys]\r\n"
                           "F1=AT$0D\r\nF2=\r\n"));
    // Closing goes through the disconnect, which logs its line even when there was no connection.
    EXPECT_TRUE(lines().join('\n').contains("COMMAND>Disonnect "));

    // A second run that changes nothing leaves the same file.
    destroyForms();
    openForms();
    EXPECT_EQ(form().FEdit(1)->text(), "AT$0D");
    EXPECT_TRUE(closeMainWindow());
    EXPECT_EQ(program.read(program.iniPath()), written);

    destroyForms();
    openForms();
    // Done after the forms are open, so only the write on closing meets the obstacle and the one
    // box counted below comes from it.
    program.makeUnwritable();
    boxes.clear();
    // Any answer but Retry closes without saving.
    EXPECT_TRUE(closeMainWindow());
    EXPECT_FALSE(form().isVisible());
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("Unable to write to " + program.iniPath() + ": "));
    // The timer must be stopped on this path too, although the settings could not be saved.
    EXPECT_FALSE(form().Timer2->isActive());
}

} // namespace
