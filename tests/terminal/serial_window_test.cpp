// The main window on a serial port: a pty pair stands in for the device.

#include "platform/widgets/status_bar.h"
#include "serial/serial32.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/main_window.h"
#include "tests/support/pty_pair.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

using Lines = QList<QByteArray>;

class SerialWindow : public MainWindowTest {
protected:
    // The stamp of each expected line comes from this clock, so whole lines can be compared. The 3
    // of the pty pair below is the port number typed into the dialog.
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};
    PtyPair device{3};

    // The press is queued before Connect1Click because it has to run inside that call, once the
    // dialog is up. By the time connectSerial returns the dialog has closed, so a test can check
    // the session at once, also after a refused connection. The combo indexes 0, 1 and 1 give
    // N,8,2.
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
    // RxCount counts raw bytes, CR and LF included, hence 4. They fill the blank line that stood
    // last and leave a second line holding 0x07.
    EXPECT_EQ(lines().mid(1), Lines({"[14:03:27] REMOTE >OK", "[14:03:27] REMOTE >\x07"}));

    RunHandler([&] { form().Disconnect1Click(); });
    EXPECT_FALSE(session().Serial()->Active());
    // The panel is current without a call of UpdateStatus: disconnecting refreshes it.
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
        // The last line is still open and takes the first bytes received, so the run's payload
        // starts in it, not after it. The index has to be read after the switch to hex, which
        // closes the ASCII line.
        const qsizetype from = lines().size() - 1;
        // Without the reset the hex pass would find RxCount still at 200000 from the ASCII pass
        // and end its wait before its own bytes had arrived.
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
    // #000 is a decimal byte and $41 a hexadecimal one, giving NUL and 'A'. The length 2 is
    // spelled out because the NUL would otherwise end the literal.
    EXPECT_EQ(device.receive(2), QByteArray("\0A", 2));
    form().ScriptMemo->setPlainText("AT$0D\nATZ$0D");
    RunHandler([&] { form().Button5Click(); });
    EXPECT_EQ(device.receive(7), "AT\rATZ\r");
    // 4 bytes for AT with its CR LF, 2 for the coded bytes and 7 for the script, whose own line
    // break is not sent.
    EXPECT_EQ(session().TxCount(), 13);
}

TEST_F(SerialWindow, ABaudRateThePortRefusesShowsTheTypedOne) {
    connectSerial("56700");
    ASSERT_TRUE(session().Serial()->Active());
    EXPECT_EQ(session().Serial()->Baud(), 9600);
    form().UpdateStatus();
    EXPECT_EQ(panel(2), "56700 Baud");
    EXPECT_EQ(form().windowTitle(), "Varnolt - [COM3 56700,N,8,2]");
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
    // The port is taken before connecting, so that opening it fails. The value returned is the
    // holder's process number, which the box has to name.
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

} // namespace
