// The main window on a serial port: a pty pair stands in for the device.

#include "platform/comm/line.h"
#include "platform/files/app_files.h"
#include "platform/files/profile.h"
#include "platform/widgets/common_dialogs.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/virtual_keys.h"
#include "serial/serial32.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/main_window.h"
#include "tests/support/pty_pair.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <atomic>
#include <thread>

namespace {

using Lines = QList<QByteArray>;

// A UART that counts its line errors, standing in for the driver's counters
// (a pty keeps none): a frame error comes with each status read the test
// arms, counted from the arming.
class CountingUart {
public:
    CountingUart() { comm::SetLineCountsSourceForTesting(&counts); }
    ~CountingUart() { comm::SetLineCountsSourceForTesting(nullptr); }
    // Bit n: read n from now finds a new frame error.
    void arm(uint32_t errorReads) {
        reads = 0;
        armed = errorReads;
    }

private:
    static CommErrorInfo counts(int, comm::LineCounts& counts) {
        const int n = reads++;
        if (n < 32 && (armed.load() >> n & 1u)) ++frames;
        counts.frame = frames;
        return CommErrorInfo();
    }
    static inline std::atomic<uint32_t> armed{0};
    static inline std::atomic<int> reads{0};
    static inline std::atomic<int> frames{0};
};

// The device reading at its pace in a thread: at most Bytes every 100 ms.
class SlowReader {
public:
    SlowReader(PtyPair& pty, int bytes)
        : thread_([this, &pty, bytes] {
              while (!stop_) {
                  got_ += pty.receiveAtMost(bytes);
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          }) {}
    ~SlowReader() { take(); }
    // Stops reading: what it got.
    QByteArray take() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return got_;
    }

private:
    std::atomic<bool> stop_{false};
    QByteArray got_;
    std::thread thread_;
};

class SerialWindow : public MainWindowTest {
protected:
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};
    PtyPair device{3};

    void connectSerial(const char* baud = "19200") {
        TConnect& d = dialog();
        d.SetPageIndex(0);
        d.PortEdit->setText("3");
        d.BaudCombo->setEditText(baud);
        d.ParityCombo->setCurrentIndex(0);
        d.DataBitsCombo->setCurrentIndex(1);
        d.StopBitsCombo->setCurrentIndex(1);
        // Through the menu: the dialog shows, its Connect button is pressed.
        QTimer::singleShot(0, &d, [&d] {
            RunHandler([&d] { d.Button2Click(); });
            if (d.isVisible()) d.reject(); // it stayed open after a message
        });
        RunHandler([&] { form().Connect1Click(); });
    }
};

TEST_F(SerialWindow, ConnectsShowsItsStatusAndReceives) {
    connectSerial();
    ASSERT_EQ(session().ConnectionMode(), cmRS232);
    ASSERT_TRUE(session().Serial()->Active());
    EXPECT_EQ(lines(), Lines({"[14:03:27] COMMAND>Connect COM3 19200,N,8,2", " "}));
    form().UpdateStatus();
    const QStringList row = {"Connected",      "COM3",        "19200 Baud",
                             "No Parity",      "8 Data Bits", "2 Stop Bits",
                             "Transmitted: 0", "Received: 0", ""};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(panel(i), row[i]) << i;
    EXPECT_EQ(form().windowTitle(), "Varnolt - [COM3 19200,N,8,2]");
    EXPECT_EQ(ApplicationTitle(), "COM3 19200,N,8,2 - Varnolt");

    device.send("OK\r\n");
    ASSERT_TRUE(tickUntil([&] { return session().RxCount() == 4; }));
    EXPECT_EQ(lines().mid(1), Lines({"[14:03:27] REMOTE >OK", "[14:03:27] REMOTE >\x07"}));

    RunHandler([&] { form().Disconnect1Click(); });
    EXPECT_FALSE(session().Serial()->Active());
    EXPECT_EQ(panel(0), "Not Connected");
}

TEST_F(SerialWindow, AFloodShowsEveryByteOnceInOrderOverTicksOutOfTime) {
    connectSerial();
    ASSERT_TRUE(session().Serial()->Active());
    form().ReceiveBudgetMs = 0; // no time: one slice a tick
    const int64_t total = 200000;
    const QByteArray sent = StreamBytes(0, total);
    for (const bool hex : {false, true}) {
        if (hex) RunHandler([&] { form().AsHex1Click(); }); // ends the ASCII run's last line
        const qsizetype from = lines().size() - 1;
        session().ResetCounters();
        device.send(sent);
        ASSERT_TRUE(tickUntil([&] { return session().RxCount() == total; }));
        EXPECT_TRUE(ReceivedPayloads(lines(), hex, from) == AsShown(sent, hex)) << hex;
    }
}

TEST_F(SerialWindow, SendsEveryPathByteForByte) {
    connectSerial();
    ASSERT_TRUE(session().Serial()->Active());
    form().SendEdit->setText("AT");
    RunHandler([&] { form().Button1Click(); });
    EXPECT_EQ(device.receive(4), "AT\r\n");
    form().SendEdit->setText("#000$41");
    RunHandler([&] { form().Button3Click(); });
    EXPECT_EQ(device.receive(2), QByteArray("\0A", 2));
    form().ScriptMemo->setPlainText("AT$0D\nATZ$0D");
    RunHandler([&] { form().Button5Click(); });
    EXPECT_EQ(device.receive(7), "AT\rATZ\r");
    EXPECT_EQ(session().TxCount(), 13);
}

TEST_F(SerialWindow, TheRateTypedIsTheRateShownAndTheRateTheLineRunsAt) {
    for (const char* typed : {"921600", "56700"}) {
        SCOPED_TRACE(typed);
        RunHandler([&] { form().ClearTextWindow1Click(); });
        connectSerial(typed);
        ASSERT_TRUE(session().Serial()->Active());
        EXPECT_EQ(device.lineRate(), QByteArray(typed).toUInt());
        form().UpdateStatus();
        EXPECT_EQ(panel(2), QString(typed) + " Baud");
        EXPECT_EQ(form().windowTitle(), QString("Varnolt - [COM3 %1,N,8,2]").arg(typed));
        // Taken, so nothing is said after the Connect line.
        EXPECT_EQ(lines(),
                  Lines({"[14:03:27] COMMAND>Connect COM3 " + QByteArray(typed) + ",N,8,2", " "}));
    }
}

TEST_F(SerialWindow, TheCaptionShowsTheDialogsFieldsAfterACancelledEdit) {
    connectSerial();
    ASSERT_TRUE(session().Serial()->Active());
    dialog().PortEdit->setText("4"); // edited, then cancelled: never connected
    dialog().ParityCombo->setCurrentIndex(1);
    form().UpdateStatus();
    EXPECT_EQ(form().windowTitle(), "Varnolt - [COM4 19200,O,8,2]");
    EXPECT_EQ(panel(1), "COM3"); // the panels show the port's own settings
    EXPECT_EQ(panel(3), "No Parity");
}

TEST_F(SerialWindow, APortHeldByAnotherProgramCannotBeOpened) {
    const int holder = device.openElsewhere();
    ASSERT_GT(holder, 0);
    connectSerial();
    EXPECT_EQ(session().ConnectionMode(), cmNone);
    EXPECT_EQ(boxes.texts(),
              QStringList({QStringLiteral("Cannot connect to RS232 port 3\nIn use by another "
                                          "program: %1\nHeld by sleep (process %2).")
                               .arg(QString::fromLocal8Bit(device.slavePath()))
                               .arg(holder)}));
    device.closeElsewhere();
}

TEST_F(SerialWindow, SettingsThePortRefusesAreSaidAtConnect) {
    dialog().ParityCombo->setCurrentIndex(2);
    dialog().DataBitsCombo->setCurrentIndex(0);
    TConnect& d = dialog();
    d.SetPageIndex(0);
    d.PortEdit->setText("3");
    d.BaudCombo->setEditText("19200");
    QTimer::singleShot(0, &d, [&d] { RunHandler([&d] { d.Button2Click(); }); });
    RunHandler([&] { form().Connect1Click(); });
    ASSERT_EQ(session().ConnectionMode(), cmRS232);
    EXPECT_EQ(lines(), Lines({"[14:03:27] COMMAND>Connect COM3 19200,E,7,1",
                              "[14:03:27] COMMAND>COM3 refused 7 data bits, even parity; in effect "
                              "19200 baud, 8 data bits, no parity, 1 stop bit",
                              " "}));
}

TEST_F(SerialWindow, AnUnpluggedPortIsSaidSendsGoNowhereAndItsReturnConnectsAgain) {
    // COM3 as a by-id name: a link that outlives the device behind it.
    const QString link = program.path("usb-adapter-if00");
    auto linkTo = [&](const PtyPair& pty) {
        QFile::remove(link);
        QFile::link(QString::fromLocal8Bit(pty.slavePath()), link);
        TIniFile(SettingsFileName()).WriteString("Ports", "COM3", link.toLocal8Bit());
    };
    linkTo(device);
    connectSerial();
    ASSERT_TRUE(session().Serial()->Active());
    EXPECT_TRUE(form().ReconnectLostPort1->isChecked());

    device.unplug();
    QFile::remove(link);
    ASSERT_TRUE(tickUntil([&] { return session().LostPort() == 3; }));
    EXPECT_EQ(lines().mid(1), Lines({"[14:03:27] COMMAND>Lost COM3 - " + link.toLocal8Bit() +
                                         " went away; reconnecting when it returns",
                                     " "}));
    EXPECT_EQ(panel(0), "COM3 Lost");
    EXPECT_EQ(form().windowTitle(), "Varnolt");

    // As with no link: nothing sent, echoed or counted; the history keeps it.
    form().SendEdit->setText("AT");
    int enter = VK_RETURN;
    RunHandler([&] { form().SendEditKeyUp(enter, Qt::NoModifier); });
    EXPECT_EQ(lines().size(), 3);
    EXPECT_EQ(session().TxCount(), 0);
    EXPECT_EQ(form().HistoryEntries().last(), "AT");

    PtyPair back(9);
    linkTo(back);
    ASSERT_TRUE(tickUntil([&] { return session().ConnectionMode() == cmRS232; }, 5000));
    EXPECT_EQ(lines().mid(2), Lines({"[14:03:27] COMMAND>Connect COM3 19200,N,8,2", " "}));
    EXPECT_EQ(panel(0), "Connected");
    form().SendEdit->setText("AT");
    RunHandler([&] { form().SendEditKeyUp(enter, Qt::NoModifier); });
    EXPECT_EQ(back.receive(2), "AT");
}

TEST_F(SerialWindow, ADeviceNameRemovedDuringAFloodIsNoticedWhileTheFloodGoesOn) {
    const QString link = program.path("usb-adapter-if00");
    ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(device.slavePath()), link));
    TIniFile(SettingsFileName()).WriteString("Ports", "COM3", link.toLocal8Bit());
    connectSerial();
    ASSERT_TRUE(session().Serial()->Active());

    // The device never falls silent: a piece every few milliseconds, so the
    // port's thread is never idle for long.
    std::atomic<bool> flooding{true};
    std::atomic<int64_t> sent{0};
    std::thread writer([&] {
        const QByteArray piece = QByteArray(510, 'x') + "\r\n";
        while (flooding) {
            sent += device.sendNow(piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const bool flowing = tickUntil([&] { return session().RxCount() > 100000; });
    QFile::remove(link); // udev takes the name away; the flood goes on
    const int64_t sentAtRemoval = sent;
    const bool noticed = tickUntil([&] { return session().LostPort() == 3; });
    const int64_t sentAtNotice = sent;
    flooding = false;
    writer.join();
    ASSERT_TRUE(flowing);
    ASSERT_TRUE(noticed);
    EXPECT_GT(sentAtNotice, sentAtRemoval); // noticed while the data still came
    EXPECT_TRUE(lines().contains("[14:03:27] COMMAND>Lost COM3 - " + link.toLocal8Bit() +
                                 " went away; reconnecting when it returns"));
    EXPECT_EQ(panel(0), "COM3 Lost");
}

TEST_F(SerialWindow, ALostPortWhoseLastWordsOutgrowMemoryIsClosedWithoutPromisingItsReturn) {
    connectSerial();
    ASSERT_TRUE(session().Serial()->Active());
    RunHandler([&] { form().AsHex1Click(); });               // three characters a byte
    form().Memo1->Lines()->SetStoreLimitForTesting(2 << 20); // the block in use, no other
    device.send(QByteArray(900000, 'x')); // taken by the port, no tick has shown it
    device.unplug();
    // The loss is noticed before any tick: its last words outgrow memory.
    ASSERT_TRUE(WaitUntil([&] { return !boxes.requests().isEmpty(); }));
    EXPECT_EQ(boxes.texts(), QStringList({"Out of memory: what arrives can no longer be shown, "
                                          "so the connection has been closed."}));
    EXPECT_EQ(session().ConnectionMode(), cmNone);
    EXPECT_EQ(session().LostPort(), 0); // nothing is reopened
    EXPECT_EQ(panel(0), "Not Connected");
    for (const QByteArray& line : lines())
        EXPECT_FALSE(line.contains("Lost COM3")) << line.constData();
}

TEST_F(SerialWindow, SendingHeldByXoffNeverFreezesTheWindowAndWhatIsDroppedIsSaidOnce) {
    dialog().FlowCombo->setCurrentIndex(3); // XON-XOFF
    connectSerial();
    ASSERT_TRUE(session().Serial()->Active());
    device.send("\x13"); // XOFF: the device can take nothing
    ASSERT_TRUE(tickUntil(
        [&] { return session().Serial()->TxWaiting() == 0 && device.receiveNow().isEmpty(); }));
    RunEventLoop(100); // the line has taken the XOFF in by now

    form().SendEdit->setText("hello");
    int enter = VK_RETURN;
    QElapsedTimer timer;
    timer.start();
    RunHandler([&] { form().SendEditKeyUp(enter, Qt::NoModifier); });
    EXPECT_LT(timer.elapsed(), 200);   // one byte used to take a second
    EXPECT_EQ(session().TxCount(), 5); // handed to the link
    EXPECT_EQ(lines().size(), 3);      // Connect, the echo, the placeholder

    const QByteArray said = "[14:03:27] COMMAND>COM3: 5 bytes not sent - flow control held them "
                            "back for 1.01 s";
    ASSERT_TRUE(tickUntil([&] { return lines().contains(said); }, 5000));
    RunEventLoop(600);
    tick();
    EXPECT_EQ(lines().count(said), 1);
    EXPECT_EQ(device.receiveNow(), "");

    device.send("\x11"); // XON: what is sent now goes out
    form().SendEdit->setText("ok");
    RunHandler([&] { form().SendEditKeyUp(enter, Qt::NoModifier); });
    EXPECT_EQ(device.receive(2), "ok");
}

TEST_F(SerialWindow, LineErrorsAreCountedOnceWhicheverLookAtThePortFindsThem) {
    CountingUart uart;
    connectSerial();
    ASSERT_TRUE(session().Serial()->Active());
    form().ReceiveBudgetMs = 10000; // every slice in one tick
    // 40,000 bytes make three slices of one tick: the tick looks at the port
    // before each (reads 0, 1, 2) and once more to find it empty (read 3);
    // read 4 is the next tick's.
    const struct {
        uint32_t errorReads;
        int32_t errors;
    } cases[] = {{1u << 0, 1}, {1u << 1, 1}, {1u << 2, 1},          {1u << 3, 1},
                 {1u << 4, 1}, {0, 0},       {1u << 0 | 1u << 2, 2}};
    for (const auto& c : cases) {
        uart.arm(0);
        session().ResetCounters();
        device.send(QByteArray(40000, 'x'));
        ASSERT_TRUE(WaitUntil([&] { return session().Serial()->RxWaiting() == 40000; }));
        uart.arm(c.errorReads);
        tick();
        EXPECT_EQ(session().RxCount(), 40000);
        RunEventLoop(50); // the receive events reach RS232Error
        tick();
        EXPECT_EQ(session().ErrorCount(), c.errors) << c.errorReads;
        form().UpdateStatus();
        EXPECT_EQ(panel(8), c.errors ? QStringLiteral("Errors: %1").arg(c.errors) : QString())
            << c.errorReads;
    }
}

TEST_F(SerialWindow, ClosingSendsWhatWaitsFirstForAtMostTheTimeOutAndSaysWhatCouldNotGo) {
    const struct {
        const char* how;
        int bytesPer100Ms;
        bool closeWindow;
    } cases[] = {
        {"Disconnect, a device that takes it all in time", 1 << 20, false},
        {"Disconnect, a slow device", 2000, false},
        {"closing the window, a slow device", 2000, true},
    };
    const QByteArray sent = StreamBytes(0, 60000); // all in the port's queue
    for (const auto& c : cases) {
        connectSerial();
        ASSERT_TRUE(session().Serial()->Active()) << c.how;
        QByteArray got;
        QElapsedTimer timer;
        bool answered = false;
        {
            SlowReader reader(device, c.bytesPer100Ms);
            form().TransmitText(sent);
            QTimer::singleShot(20, [&] { answered = true; });
            timer.start();
            if (c.closeWindow)
                ASSERT_TRUE(closeMainWindow()) << c.how;
            else
                RunHandler([&] { form().Disconnect1Click(); });
            EXPECT_LT(timer.elapsed(), TSerial32::SendTimeoutMs + 1000) << c.how;
            got = reader.take();
        }
        EXPECT_TRUE(answered) << c.how; // the window answered while the close waited
        for (QByteArray more; !(more = device.receive(int(sent.size()), 300)).isEmpty();)
            got += more; // what the device had taken before the close
        EXPECT_EQ(FirstStreamMismatch(got), -1) << c.how;

        const Lines shown = lines();
        ASSERT_GE(shown.size(), 3);
        EXPECT_EQ(shown[shown.size() - 2], "[14:03:27] COMMAND>Disonnect 12/14/24") << c.how;
        const QByteArray said = shown[shown.size() - 3];
        const QByteArray prefix = "[14:03:27] COMMAND>COM3: ";
        const QByteArray cause = " bytes not sent - the port closed before the device took them";
        if (got.size() == sent.size()) {
            EXPECT_FALSE(said.contains("not sent")) << c.how;
            continue;
        }
        ASSERT_TRUE(said.startsWith(prefix) && said.endsWith(cause))
            << c.how << ": " << said.data();
        const qsizetype count =
            said.mid(prefix.size(), said.size() - prefix.size() - cause.size()).toInt();
        EXPECT_EQ(got.size() + count, sent.size()) << c.how; // the true count
    }
}

TEST_F(SerialWindow, ASendThatWaitsForTheDeviceKeepsTheWindowReceiving) {
    connectSerial();
    ASSERT_TRUE(session().Serial()->Active());
    device.send("hi\r"); // arrives while the send waits
    const QByteArray text(150 * 1024, 'a');
    form().SendEdit->setText(QString::fromLatin1(text));
    bool shownWhileWaiting = false;
    QTimer::singleShot(300, [&] { shownWhileWaiting = lines().contains("[14:03:27] REMOTE >hi"); });
    SlowReader reader(device, 20000);
    int enter = VK_RETURN;
    RunHandler([&] { form().SendEditKeyUp(enter, Qt::NoModifier); });
    EXPECT_TRUE(shownWhileWaiting);
    EXPECT_EQ(lines().mid(1, 2), Lines({"[14:03:27] REMOTE >hi", "[14:03:27] LOCAL  >" + text}));
    EXPECT_EQ(session().TxCount(), text.size());
    const QByteArray got = reader.take() + device.receive(int(text.size()), 300);
    EXPECT_TRUE(got == text) << got.size();
}

TEST_F(SerialWindow, DtrAndRtsAreShownAndSwitchedWhereTheFlowControlLeavesThem) {
    EXPECT_FALSE(form().Dtr1->isEnabled()); // nothing to switch without a port
    EXPECT_FALSE(form().SendBreak1->isEnabled());
    dialog().FlowCombo->setCurrentIndex(1); // RTS-CTS drives RTS
    connectSerial();
    ASSERT_TRUE(session().Serial()->Active());
    form().UpdateStatus();
    EXPECT_TRUE(form().LineStatus->isVisibleTo(&form()));
    EXPECT_EQ(form().LineStatus->text(), "DTR off, RTS flow");
    EXPECT_TRUE(form().Dtr1->isEnabled());
    EXPECT_FALSE(form().Rts1->isEnabled());
    EXPECT_FALSE(form().Dtr1->isChecked());

    form().Dtr1->trigger();
    EXPECT_TRUE(session().Serial()->DtrOn());
    EXPECT_EQ(form().LineStatus->text(), "DTR on, RTS flow");
    EXPECT_TRUE(form().Dtr1->isChecked());
    EXPECT_TRUE(TIniFile(SettingsFileName()).ReadBool("Serial", "COM3DTR", false));

    form().SendBreak1->trigger();
    EXPECT_EQ(lines().mid(1), Lines({"[14:03:27] COMMAND>Break sent", " "}));

    RunHandler([&] { form().Disconnect1Click(); });
    EXPECT_FALSE(form().LineStatus->isVisibleTo(&form()));
    EXPECT_EQ(form().StatusBar1->PanelCount(), 9);
    EXPECT_FALSE(form().Dtr1->isEnabled());
}

TEST_F(SerialWindow, TheFieldsBesideThePanelsFitTheWindowAtItsDefaultWidth) {
    ASSERT_EQ(form().size(), QSize(865, 640)); // as it opens
    connectSerial();
    ASSERT_TRUE(session().Serial()->Active());
    form().UpdateStatus();
    const QString log = program.path("the-morning-session-on-the-bench-power-supply.log");
    SetFileDialogAnswerer([&](const FileDialogRequest&) { return std::optional<QString>(log); });
    form().LogToFile1->trigger();
    SetFileDialogAnswerer({});
    ASSERT_TRUE(form().LiveLogRunning());

    const TStatusBar& bar = *form().StatusBar1;
    const QList<const TSideField*> fields = {form().LogStatus, form().LineStatus};
    auto layOut = [&](int width) {
        form().resize(width, 640);
        form().layout()->activate();
        QCoreApplication::processEvents();
    };
    // Everything in the window, the panels at the widths they were given.
    auto fits = [&] {
        EXPECT_LE(bar.width(), form().width());
        QList<int> widths;
        for (const QLabel* label : bar.findChildren<QLabel*>())
            if (!dynamic_cast<const TSideField*>(label)) widths << label->width();
        EXPECT_EQ(widths.mid(0, 8), QList<int>({120, 50, 90, 80, 80, 80, 120, 120}));
        for (const TSideField* field : fields) {
            EXPECT_TRUE(field->isVisibleTo(&form()));
            EXPECT_LE(field->mapTo(&bar, field->rect().topRight()).x(), bar.width());
        }
    };
    auto shown = [&] { return QStringList({fields[0]->ShownText(), fields[1]->ShownText()}); };

    // At the default width both fit in brief, the log's name and the lines
    // whole in the tooltips.
    layOut(865);
    fits();
    EXPECT_EQ(shown(), QStringList({"Log", "DTR 0 RTS 0"}));
    EXPECT_EQ(form().LogStatus->toolTip(), log);
    EXPECT_EQ(form().LineStatus->toolTip(), "DTR off, RTS off");
    // With the error panel's text too, they give way to it, shortened further.
    form().StatusBar1->SetPanelText(8, "Errors: 12345");
    layOut(865);
    fits();
    for (const QString& text : shown())
        EXPECT_TRUE(text.endsWith(QChar(0x2026)) || text == "Log") << text.toStdString();
    form().StatusBar1->SetPanelText(8, "");

    // Wide, whole; what is left over goes to the last panel.
    layOut(1600);
    fits();
    EXPECT_EQ(shown(),
              QStringList({"Log: " + QFileInfo(log).fileName(), QString("DTR off, RTS off")}));
    RunHandler([&] { form().LogToFile1Click(); }); // stops the log
}

TEST_F(SerialWindow, ReconnectingIsSwitchedInTheMenuAndRemembered) {
    ASSERT_TRUE(form().ReconnectLostPort1->isChecked());
    form().ReconnectLostPort1->trigger();
    EXPECT_FALSE(session().Reconnect());
    EXPECT_FALSE(TIniFile(SettingsFileName()).ReadBool("Serial", "Reconnect", true));
    ASSERT_TRUE(closeMainWindow());
    destroyForms();
    openForms();
    EXPECT_FALSE(form().ReconnectLostPort1->isChecked());
    EXPECT_FALSE(session().Reconnect());
}

} // namespace
