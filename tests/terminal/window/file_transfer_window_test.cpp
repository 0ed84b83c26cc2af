// Files over the link through the main window's real menus, offscreen: the
// Send File and Receive File dialogs, the progress window, the COMMAND lines,
// against lrzsz behind socat on a pty pair.

#include "serial/serial32.h"
#include "terminal/window/receive_file_dialog.h"
#include "terminal/window/send_file_dialog.h"
#include "terminal/window/transfer_progress.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/main_window.h"
#include "tests/support/peer_process.h"
#include "tests/support/pty_pair.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using Lines = QList<QByteArray>;

class TransferWindow : public MainWindowTest {
protected:
    // Members are constructed before this body runs, so the clock and the pty pair are ready for
    // the connection although they are declared further down. Each test therefore starts
    // connected, with one COMMAND line already in the view. Stop bits index 0 gives the 1 in
    // 115200,N,8,1.
    TransferWindow() {
        QDir(program.folder()).mkpath("ours");
        QDir(program.folder()).mkpath("theirs");
        TConnect& d = dialog();
        d.SetPageIndex(0);
        d.PortEdit->setText("3");
        d.BaudCombo->setEditText("115200");
        d.ParityCombo->setCurrentIndex(0);
        d.DataBitsCombo->setCurrentIndex(1);
        d.StopBitsCombo->setCurrentIndex(0);
        QTimer::singleShot(0, &d, [&d] {
            RunHandler([&d] { d.Button2Click(); });
            if (d.isVisible()) d.reject();
        });
        RunHandler([&] { form().Connect1Click(); });
    }
    // Runs the command with socat between it and the pty's master side. It works in "theirs", so
    // lrzsz reads and writes bare file names there, apart from the window's files in "ours". The
    // caller keeps the pointer until the transfer is over, then waits for the process or kills it.
    std::unique_ptr<PeerProcess> peer(const QString& command) {
        return std::make_unique<PeerProcess>(
            device.masterFd(), program.path("theirs"), "socat",
            QStringList{"-b", "65536", "STDIO", "EXEC:" + command});
    }
    // The menu item, its dialog filled in by Fill and its default button pressed.
    template <class Dialog>
    void choose(QAction* item, Dialog* dialog, std::function<void(Dialog&)> fill) {
        // Queued before the trigger, since the dialog is up only while trigger() runs. The pointer
        // and fill are copied into the lambda; what fill itself captures by reference belongs to
        // the test and outlives the call.
        QTimer::singleShot(0, dialog, [dialog, fill] {
            fill(*dialog);
            QTest::keyClick(dialog, Qt::Key_Return); // the default button
        });
        item->trigger();
    }
    // Keeps the order of the view. Stamps read as [t] here, so the expected lines do not depend on
    // the time.
    Lines commandLines() const {
        Lines found;
        for (const QByteArray& line : unstampedLines())
            if (line.contains("COMMAND>")) found << line;
        return found;
    }

    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};
    PtyPair device{3};
};

} // namespace

TEST_F(TransferWindow, TheMenusComeAfterTheFileItemsWithTheirShortcuts) {
    QMenu* file = form().menuBar()->actions().front()->menu();
    QStringList texts;
    for (const QAction* a : file->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts,
              (QStringList{"Open Script", "Save Script", "-", "Save Terminal Data",
                           "Log to File...", "-", "Open History File", "Save History File", "-",
                           "E&xit", "-", "Send File...", "Receive File...", "-", "New Window"}));
    EXPECT_EQ(form().SendFile1->shortcut(), QKeySequence("Ctrl+Shift+U"));
    EXPECT_EQ(form().ReceiveFile1->shortcut(), QKeySequence("Ctrl+Shift+D"));

    // The dialog: path, protocol, then the rest; a protocol by its first letter.
    TSendFileDialog& d = *form().SendFileDialog;
    EXPECT_EQ(d.windowTitle(), "Send File");
    EXPECT_EQ(d.PathEdit->nextInFocusChain(), d.ProtocolCombo);
    EXPECT_TRUE(d.SendButton->isDefault());
    d.show();
    d.ProtocolCombo->setFocus();
    QTest::keyClick(d.ProtocolCombo, Qt::Key_P);
    EXPECT_EQ(d.ProtocolCombo->currentText(), "Plain");
    EXPECT_TRUE(d.PacingBox->isEnabled());
    QTest::qWait(QApplication::keyboardInputInterval() + 50); // a new search, not "PY"
    QTest::keyClick(d.ProtocolCombo, Qt::Key_Y);
    EXPECT_EQ(d.ProtocolCombo->currentText(), "YMODEM");
    EXPECT_FALSE(d.PacingBox->isEnabled()); // pacing is for a plain send
    d.hide();
    // Quotes separate several paths and protect the blanks inside them. Text without quotes is one
    // path, trimmed at its ends but with its inner blank kept.
    EXPECT_EQ(TSendFileDialog::SplitPaths("\"/a b/c\" \"/d\""), (QStringList{"/a b/c", "/d"}));
    EXPECT_EQ(TSendFileDialog::SplitPaths(" /a b "), QStringList{"/a b"});
}

TEST_F(TransferWindow, SendsAndReceivesThroughTheMenusAndSaysSoInTheView) {
    // The pattern runs through all 256 byte values, the protocol's own control bytes among them,
    // so a byte that is not carried transparently shows up. 70001 is no multiple of 128 or 1024,
    // so the last block is a partial one; the file must still arrive without padding, as YMODEM
    // announces its length.
    QByteArray data(70001, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + i / 251);
    program.write("ours/image.bin", data);
    ASSERT_EQ(commandLines(), Lines{"[t] COMMAND>Connect COM3 115200,N,8,1"});

    choose<TSendFileDialog>(form().SendFile1, form().SendFileDialog, [&](TSendFileDialog& d) {
        d.PathEdit->setText(program.path("ours/image.bin"));
        d.ProtocolCombo->setCurrentIndex(d.ProtocolCombo->findText("YMODEM"));
    });
    // The transfer runs before any peer exists: the sender waits for the receiver to speak first,
    // so rb can be started afterwards.
    ASSERT_TRUE(form().Transfer->Running()) << boxes.texts().join('\n').toStdString();
    ASSERT_TRUE(form().TransferProgress && form().TransferProgress->isVisible());
    EXPECT_FALSE(form().SendFile1->isEnabled());
    auto rb = peer("rb -q");
    ASSERT_TRUE(tickUntil([&] { return !form().Transfer->Running(); }));
    if (!rb->waitForEnd(5000)) rb->kill();
    EXPECT_EQ(program.read("theirs/image.bin"), data);
    const Lines said = commandLines();
    // The connect line, the start and the result.
    ASSERT_EQ(said.size(), 3);
    EXPECT_EQ(said[1], "[t] COMMAND>Sending image.bin by YMODEM (70001 bytes)");
    EXPECT_TRUE(said[2].startsWith("[t] COMMAND>Sent image.bin by YMODEM: 70001 bytes in "))
        << said[2].constData();
    EXPECT_TRUE(said[2].endsWith(" s, no block sent again")) << said[2].constData();
    // The protocol's bytes are no terminal lines.
    for (const QByteArray& line : unstampedLines())
        EXPECT_FALSE(line.contains("REMOTE >")) << line.constData();
    // The pointer goes back to null when the transfer ends, so it has to be tested before use, as
    // above.
    EXPECT_EQ(form().TransferProgress, nullptr);
    EXPECT_TRUE(form().SendFile1->isEnabled());
    EXPECT_TRUE(boxes.texts().isEmpty());

    // Receiving by XMODEM into a folder, under the name given.
    program.write("theirs/boot.img", data.left(3000));
    choose<TReceiveFileDialog>(
        form().ReceiveFile1, form().ReceiveFileDialog, [&](TReceiveFileDialog& d) {
            d.ProtocolCombo->setCurrentIndex(d.ProtocolCombo->findText("XMODEM"));
            d.FolderEdit->setText(program.path("ours"));
            // XMODEM carries no file name, so the dialog has to supply one; the YMODEM receive in
            // the next test leaves the field alone.
            d.NameEdit->setText("boot.img");
        });
    ASSERT_TRUE(form().Transfer->Running()) << boxes.texts().join('\n').toStdString();
    auto sx = peer("sx -q -k boot.img");
    ASSERT_TRUE(tickUntil([&] { return !form().Transfer->Running(); }));
    if (!sx->waitForEnd(5000)) sx->kill();
    const QByteArray got = program.read("ours/boot.img");
    EXPECT_TRUE(got.startsWith(data.left(3000)));
    // 3000 bytes fill two blocks of 1024 and 952 bytes of a third, and 3 * 1024 = 3072. XMODEM
    // sends no length, so the padding stays in the file and is counted in the COMMAND line too.
    EXPECT_EQ(got.size(), 3072); // XMODEM pads the last block
    const Lines after = commandLines();
    ASSERT_EQ(after.size(), 5);
    EXPECT_EQ(after[3],
              "[t] COMMAND>Receiving " + program.path("ours/boot.img").toUtf8() + " by XMODEM");
    EXPECT_TRUE(after[4].startsWith("[t] COMMAND>Received boot.img by XMODEM: 3072 bytes in "))
        << after[4].constData();
}

TEST_F(TransferWindow, AReceiverThatNeverStartsAndACancelAreSaid) {
    program.write("ours/a.bin", "abc");
    // No peer is started in this test, so the wait for a receiver has to run out; 300 ms keeps
    // that short.
    form().Transfer->SendTimes.startMs = 300;
    choose<TSendFileDialog>(form().SendFile1, form().SendFileDialog, [&](TSendFileDialog& d) {
        d.PathEdit->setText(program.path("ours/a.bin"));
        d.ProtocolCombo->setCurrentIndex(d.ProtocolCombo->findText("XMODEM"));
    });
    ASSERT_TRUE(tickUntil([&] { return !form().Transfer->Running(); }));
    const Lines said = commandLines();
    ASSERT_EQ(said.size(), 3);
    // Compared only up to the duration, which differs from run to run.
    EXPECT_TRUE(said[2].startsWith(
        "[t] COMMAND>Sending a.bin by XMODEM failed: the receiver never started - 0 bytes in "));
    ASSERT_EQ(boxes.texts().size(), 1); // a failure has its box
    EXPECT_TRUE(boxes.texts()[0].contains("the receiver never started"));

    // Receiving, cancelled from the progress window: the sender is told.
    boxes.clear();
    choose<TReceiveFileDialog>(
        form().ReceiveFile1, form().ReceiveFileDialog, [&](TReceiveFileDialog& d) {
            d.ProtocolCombo->setCurrentIndex(d.ProtocolCombo->findText("YMODEM"));
            d.FolderEdit->setText(program.path("ours"));
        });
    ASSERT_TRUE(form().TransferProgress);
    EXPECT_EQ(form().TransferProgress->windowTitle(), "Receiving File");
    QTest::mouseClick(form().TransferProgress->CancelButton, Qt::LeftButton);
    // No tick lies between the click and this check: cancelling ends the transfer within the click
    // itself.
    EXPECT_FALSE(form().Transfer->Running());
    // 0x18 is CAN, the byte that calls off an XMODEM or YMODEM transfer. The eight are looked for
    // anywhere in what arrived, because the receiver may already have sent bytes asking the sender
    // to start.
    EXPECT_TRUE(device.receive(20, 2000).contains(QByteArray(8, 0x18)));
    EXPECT_TRUE(
        commandLines().back().startsWith("[t] COMMAND>Receiving by YMODEM failed: cancelled"));
    EXPECT_TRUE(boxes.texts().isEmpty()); // the user knows

    // Disconnect while a transfer runs cancels it first: no box about a lost link.
    choose<TReceiveFileDialog>(form().ReceiveFile1, form().ReceiveFileDialog,
                               [&](TReceiveFileDialog&) {});
    ASSERT_TRUE(form().Transfer->Running());
    form().Disconnect1->trigger();
    EXPECT_FALSE(form().Transfer->Running());
    // The error can still be read after the transfer has ended, and it tells a cancel from a lost
    // link.
    EXPECT_EQ(form().Transfer->Error(), TTransferError::Cancelled);
    EXPECT_TRUE(boxes.texts().isEmpty());
    // Connects again the way the constructor does, with the press queued first. The link has to be
    // up so that the failure below comes from the file and not from a missing connection.
    QTimer::singleShot(0, &dialog(), [this] {
        RunHandler([this] { dialog().Button2Click(); });
        if (dialog().isVisible()) dialog().reject();
    });
    RunHandler([&] { form().Connect1Click(); });

    // A file that cannot be read: the error box, nothing starts.
    choose<TSendFileDialog>(form().SendFile1, form().SendFileDialog, [&](TSendFileDialog& d) {
        d.PathEdit->setText(program.path("ours/none.bin"));
    });
    EXPECT_FALSE(form().Transfer->Running());
    // Exactly one box: the cancel and the disconnect before it added none since the list was
    // cleared.
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.texts()[0], "Cannot open file " + program.path("ours/none.bin"));
}
