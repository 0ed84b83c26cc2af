// Sending as the user does it: the send box and its buttons, the history,
// the script panel and the function keys, against a real loopback peer.

#include "platform/widgets/common_dialogs.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

using Lines = QList<QByteArray>;

class Sending : public MainWindowTest {
protected:
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};
    LoopbackServer server;

    // Hides the base method of the same name, hence the qualified call. It leaves the view and the
    // counters in a known state, so the tests can compare all lines and count bytes from zero.
    void connectToPeer() {
        ASSERT_TRUE(MainWindowTest::connectToPeer(server));
        form().Memo1->Lines()->Clear();
        form().Memo1->Lines()->Add(" "); // a view in use ends with the placeholder
        session().ResetCounters();       // as a connect through the menu does
    }
    // What the peer has got, once it has got n bytes.
    QByteArray peerGot(qsizetype n) {
        // The result is not looked at: if the bytes do not come, the caller's comparison fails and
        // shows what did. n is the total since the connection was made.
        WaitUntil([&] { return server.peer(0).received().size() >= n; });
        RunEventLoop(50); // and nothing more
        return server.peer(0).received();
    }
    Lines history() const { return form().HistoryEntries(); }
    void type(const QString& text) { form().SendEdit->setText(text); }
    void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        w->setFocus();
        QTest::keyClick(w, key, mods);
    }
};

TEST_F(Sending, TheThreeButtonsSendEchoAndRemember) {
    connectToPeer();
    type("AT");
    RunHandler([&] { form().Button1Click(); });
    // The first button adds CR LF to the text, which makes four bytes of two.
    EXPECT_EQ(peerGot(4), "AT\r\n");
    EXPECT_EQ(session().TxCount(), 4);
    // This button's echo differs from the others': there is a blank before the closing bracket and
    // an empty line below.
    EXPECT_EQ(lines(), Lines({"[14:03:27 ] LOCAL  >AT", "", " "}));

    type("AT$0D");
    RunHandler([&] { form().Button3Click(); });
    // The third button translates codes: $0D goes out as one CR, so three bytes join the first
    // four. The echo marks such a send with ^ and shows the text as typed.
    EXPECT_EQ(peerGot(7), "AT\r\nAT\r");
    EXPECT_EQ(session().TxCount(), 7);
    EXPECT_EQ(lines().mid(2), Lines({"[14:03:27] LOCAL^ >AT$0D", " "}));

    // # introduces a decimal code; #000 is a single zero byte. The expected value below needs its
    // length given, as a plain literal would end at that byte.
    type("#000");
    RunHandler([&] { form().Button3Click(); });
    EXPECT_EQ(peerGot(8), QByteArray("AT\r\nAT\r\0", 8));

    type("");
    RunHandler([&] { form().Button2Click(); }); // empty: nothing sent, still echoed and kept
    EXPECT_EQ(session().TxCount(), 8);
    EXPECT_EQ(lines().mid(4), Lines({"[14:03:27] LOCAL  >", " "}));
    EXPECT_EQ(history(), Lines({"AT", "AT$0D", "#000", ""}));

    // The send box keeps its text, selected, with the focus.
    type("hello");
    RunHandler([&] { form().Button2Click(); });
    EXPECT_EQ(form().SendEdit->selectedText(), "hello");
    // Each send starts the receive timer afresh.
    EXPECT_TRUE(form().Timer1->isActive());
}

TEST_F(Sending, AMalformedCodeSendsNothingAndShowsTheError) {
    connectToPeer();
    type("$4G");
    boxes.clear();
    // Stopped beforehand, so that a send which got as far as restarting it would show.
    form().Timer1->stop();
    form().Button3->click();
    EXPECT_EQ(boxes.texts(), QStringList({"'$4G' is not a valid integer value"}));
    // The codes are translated before anything else happens, so the error leaves no echo, no
    // history entry and no byte counted.
    EXPECT_EQ(lines(), Lines({" "}));
    EXPECT_TRUE(history().isEmpty());
    EXPECT_EQ(session().TxCount(), 0);
    EXPECT_FALSE(form().Timer1->isActive()); // not touched
    // Gives a byte sent by mistake time to reach the peer before it is found to have none.
    RunEventLoop(50);
    EXPECT_TRUE(server.peer(0).received().isEmpty());
}

TEST_F(Sending, EnterSendsAndEscapeEmptiesAlsoWhenNotConnected) {
    type("not sent");
    press(form().SendEdit, Qt::Key_Return);
    EXPECT_TRUE(lines().isEmpty()); // no link: no echo
    // The history takes the text whether or not it could be sent.
    EXPECT_EQ(history(), Lines({"not sent"}));
    EXPECT_EQ(form().SendEdit->text(), "not sent");
    press(form().SendEdit, Qt::Key_Escape);
    EXPECT_EQ(form().SendEdit->text(), "");

    connectToPeer();
    type("ping");
    press(form().SendEdit, Qt::Key_Return);
    // Enter is the plain send: no CR or LF is added and codes are not translated.
    EXPECT_EQ(peerGot(4), "ping");
    EXPECT_EQ(lines(), Lines({"[14:03:27] LOCAL  >ping", " "}));
}

TEST_F(Sending, AnEchoGoesBelowAReceivedLineInProgress) {
    connectToPeer();
    // No CR follows, so the received line is still open when the echo is written.
    server.peer(0).send("half");
    ASSERT_TRUE(tickUntil([&] { return session().RxCount() == 4; }));
    type("x");
    RunHandler([&] { form().Button2Click(); });
    server.peer(0).send("next\r");
    ASSERT_TRUE(tickUntil([&] { return session().RxCount() == 9; }));
    // What arrives after the echo starts a new stamped line and does not continue "half". Its CR
    // ends it, and the placeholder stands below again.
    EXPECT_EQ(lines(), Lines({"[14:03:27] REMOTE >half", "[14:03:27] LOCAL  >x",
                              "[14:03:27] REMOTE >next", " "}));
}

TEST_F(Sending, HistoryRecallsWithArrowsAndResends) {
    connectToPeer();
    form().SetHistoryEntries({"a", "b", "c"});
    // The arrows recall entries only while this tab is in front.
    form().PageControl1->setCurrentIndex(0);
    auto up = [&] {
        press(form().SendEdit, Qt::Key_Up);
        return form().SendEdit->text();
    };
    auto down = [&] {
        press(form().SendEdit, Qt::Key_Down);
        return form().SendEdit->text();
    };
    // Up from the first entry goes round to the last, so the first press recalls the newest.
    EXPECT_EQ(up(), "c"); // an untouched list has its first entry focused
    EXPECT_EQ(up(), "b");
    EXPECT_EQ(down(), "c");
    EXPECT_EQ(down(), "a"); // past the newest: the oldest
    form().SetHistoryEntries({"a", "b", "c"});
    // Setting the entries anew puts the focus back on the first one, so Down gives the second.
    EXPECT_EQ(down(), "b");

    // Other tabs leave the history alone.
    form().PageControl1->setCurrentIndex(1);
    type("typed");
    press(form().SendEdit, Qt::Key_Up);
    EXPECT_EQ(form().SendEdit->text(), "typed");

    // Enter on the list resends the recalled entry as a plain send.
    form().PageControl1->setCurrentIndex(0);
    form().SetHistoryEntries({"AT$0D"});
    up();
    press(form().HistoryListBox, Qt::Key_Return);
    // Five characters as they stand: the list resends without translating, so $0D does not become
    // a CR. The entry is then added once more at the end.
    EXPECT_EQ(peerGot(5), "AT$0D");
    EXPECT_EQ(history(), Lines({"AT$0D", "AT$0D"}));

    // Arrows on an empty history do nothing and show nothing.
    form().SetHistoryEntries({});
    boxes.clear();
    up();
    down();
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(Sending, HistoryCommandsCutClearSaveAndLoad) {
    form().SetHistoryEntries({"0", "1", "2", "3", "4"});
    // Two entries that do not touch. Were they removed by index from the top, taking out "1" would
    // move "3" to index 2 and "4" would be cut in its place.
    form().HistoryListBox->item(1)->setSelected(true);
    form().HistoryListBox->item(3)->setSelected(true);
    RunHandler([&] { form().Cut1Click(); });
    EXPECT_EQ(history(), Lines({"0", "2", "4"}));

    const QString file = program.path("saved history.txt");
    // One answerer serves both dialogs; the request says whether it is for saving, and the title
    // must fit.
    SetFileDialogAnswerer([&](const FileDialogRequest& r) {
        EXPECT_EQ(r.title, r.save ? "Save History File" : "Load History File");
        return std::optional<QString>(file);
    });
    RunHandler([&] { form().SaveHistory1Click(); });
    EXPECT_EQ(program.read("saved history.txt"), "0\r\n2\r\n4\r\n");

    // LF, CR and CR LF each end a line, and the last line needs no end. A very long line and bytes
    // outside printable ASCII must come through unchanged.
    QByteArray odd = "lf\ncr\rlong" + QByteArray(5000, 'x') + "\xff\x01\r\nlast";
    program.write("saved history.txt", odd);
    RunHandler([&] { form().OpenHistoryFile1Click(); });
    // Loading replaces the history; nothing of "0", "2", "4" is left.
    EXPECT_EQ(history(), Lines({"lf", "cr", "long" + QByteArray(5000, 'x') + "\xff\x01", "last"}));

    boxes.clear();
    program.write("saved history.txt", "");
    // The file is gone but the answerer still names it, so opening fails.
    QFile::remove(file);
    RunHandler([&] { form().OpenHistoryFile1Click(); });
    EXPECT_EQ(boxes.texts(), QStringList({"Cannot open file " + file}));
    EXPECT_EQ(history().size(), 4); // unchanged
    SetFileDialogAnswerer({});

    RunHandler([&] { form().ClearHistoryWindow1Click(); });
    EXPECT_TRUE(history().isEmpty());
}

TEST_F(Sending, HistoryLivesInHistoryTxtAcrossRuns) {
    // Mixed line ends and none after the last entry: on closing every entry is written with CR LF.
    program.write("History.txt", "one\r\ntwo\nthree");
    destroyForms();
    openForms();
    EXPECT_EQ(history(), Lines({"one", "two", "three"}));
    form().AddToHistory("four");
    ASSERT_TRUE(closeMainWindow());
    EXPECT_EQ(program.read("History.txt"), "one\r\ntwo\r\nthree\r\nfour\r\n");

    destroyForms();
    openForms();
    // An empty history must still overwrite the old file, and with no bytes at all: one bare line
    // end would be read back as an empty entry.
    form().SetHistoryEntries({});
    ASSERT_TRUE(closeMainWindow());
    EXPECT_EQ(program.read("History.txt"), "");
}

// A history file of n entries, "entry 0" first.
QByteArray numberedHistory(int n) {
    QByteArray file;
    for (int i = 0; i < n; ++i)
        file += "entry " + QByteArray::number(i) + "\r\n";
    return file;
}

TEST_F(Sending, TheHistoryOpensWithItsLastEntryInSight) {
    program.write("History.txt", numberedHistory(60));
    destroyForms();
    openForms();
    QListWidget* list = form().HistoryListBox;
    // Lets the pending layout and scrolling happen, as the rectangles below are only meaningful
    // afterwards.
    QApplication::processEvents();
    ASSERT_EQ(list->count(), 60);
    const QRect sight = list->viewport()->rect();
    EXPECT_TRUE(sight.contains(list->visualItemRect(list->item(59))));
    // With the first entry out of sight the list is known to be longer than its window, so seeing
    // the last one proves that it was scrolled.
    EXPECT_FALSE(sight.intersects(list->visualItemRect(list->item(0))));
}

TEST_F(Sending, AHundredThousandEntriesLoadAndSave) {
    const QByteArray big = numberedHistory(100000);
    program.write("History.txt", big);
    destroyForms();
    openForms();
    EXPECT_EQ(form().HistoryListBox->count(), 100000);
    ASSERT_TRUE(closeMainWindow());
    // Byte for byte the same file: nothing is trimmed because of the number of entries.
    EXPECT_EQ(program.read("History.txt"), big);
}

TEST_F(Sending, ScriptsSendLineByLine) {
    connectToPeer();
    form().ScriptMemo->setPlainText("AT\nATZ");
    RunHandler([&] { form().Button4Click(); });
    // Line breaks only divide the script and are not sent, so the two lines arrive run together.
    EXPECT_EQ(peerGot(5), "ATATZ");
    EXPECT_EQ(session().TxCount(), 5);
    EXPECT_EQ(lines(), Lines({" "})); // no echo unless asked

    form().ScriptMemo->setPlainText("AT$0D\nATZ$0D\n"); // a last line break sends no empty line
    form().CheckBox1->setChecked(true);
    // This button translates codes: "AT" and "ATZ" with a CR each are 3 and 4 bytes, 12 with the 5
    // from before.
    RunHandler([&] { form().Button5Click(); });
    EXPECT_EQ(peerGot(12), "ATATZAT\rATZ\r");
    EXPECT_EQ(lines(), Lines({"[14:03:27] LOCAL^ >AT$0D", "[14:03:27] LOCAL^ >ATZ$0D", " "}));
    // Script lines do not go into the history, unlike what is sent from the box.
    EXPECT_TRUE(form().HistoryEntries().isEmpty());

    // An empty line in the middle counts, unlike the end of a last line: it sends nothing but is
    // echoed.
    form().ScriptMemo->setPlainText("A\n\nB");
    form().Memo1->Lines()->Clear();
    form().Memo1->Lines()->Add(" ");
    RunHandler([&] { form().Button4Click(); });
    EXPECT_EQ(lines(),
              Lines({"[14:03:27] LOCAL  >A", "[14:03:27] LOCAL  >", "[14:03:27] LOCAL  >B", " "}));

    form().ScriptMemo->setPlainText("");
    form().Memo1->Lines()->Clear();
    // An empty script has no lines at all, so although echo is still on, not even the placeholder
    // is added.
    RunHandler([&] { form().Button4Click(); });
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(Sending, ABadCodeStopsTheScriptAtItsLine) {
    connectToPeer();
    form().CheckBox1->setChecked(true);
    // The code takes the three characters after #, and "1x1" is no number.
    form().ScriptMemo->setPlainText("one\n#1x1\nthree");
    boxes.clear();
    form().Button5->click();
    EXPECT_EQ(boxes.texts(), QStringList({"'1x1' is not a valid integer value"}));
    // Each line is translated when its turn comes, not the whole script beforehand. The first has
    // therefore gone out and been echoed when the second fails, and the third is not reached.
    EXPECT_EQ(peerGot(3), "one");
    EXPECT_EQ(lines(), Lines({"[14:03:27] LOCAL^ >one", " "}));
}

TEST_F(Sending, AWrappedScriptLineSendsAsItsPieces) {
    connectToPeer();
    // Brings the script tab to the front, so that the text is wrapped at the width the box has on
    // screen.
    form().PageControl1->setCurrentIndex(1);
    // Without a blank anywhere the line can only be broken inside the word.
    const QByteArray longLine = QByteArray(400, 'w');
    form().ScriptMemo->setPlainText(QString::fromLatin1(longLine));
    const Lines pieces = form().ScriptLines();
    ASSERT_GT(pieces.size(), 1);
    // Wrapping may split the text but must not add or drop a character.
    EXPECT_EQ(pieces.join(), longLine);
    form().CheckBox1->setChecked(true);
    RunHandler([&] { form().Button4Click(); });
    EXPECT_EQ(peerGot(400), longLine);
    // Each piece is echoed as a line of its own; the one more is the placeholder.
    EXPECT_EQ(lines().size(), pieces.size() + 1);
}

TEST_F(Sending, ScriptFilesLoadAndSave) {
    const QString file = program.path("script.txt");
    // The length is given because the bytes include a zero, which must survive with its
    // neighbours.
    program.write("script.txt", QByteArray("a\rb\nc\r\n\xe9\x01\0z", 11));
    SetFileDialogAnswerer([&](const FileDialogRequest& r) {
        EXPECT_EQ(r.title, r.save ? "Save Script" : "Load Script");
        return std::optional<QString>(file);
    });
    RunHandler([&] { form().OpenScript1Click(); });
    RunHandler([&] { form().SaveScript1Click(); });
    // The three kinds of line end all become CR LF, which makes 13 bytes of 11. The last line had
    // no end and gets none, unlike in a saved history.
    EXPECT_EQ(program.read("script.txt"), QByteArray("a\r\nb\r\nc\r\n\xe9\x01\0z", 13));

    QFile::remove(file);
    boxes.clear();
    RunHandler([&] { form().OpenScript1Click(); });
    EXPECT_EQ(boxes.texts(), QStringList({"Cannot open file " + file}));
    // A failed load leaves the script that was there. Inside the box lines are divided by LF
    // alone, hence 10 bytes.
    EXPECT_EQ(form().ScriptMemo->toPlainText().toLatin1(), QByteArray("a\nb\nc\n\xe9\x01\0z", 10));
    SetFileDialogAnswerer({});
}

TEST_F(Sending, FunctionKeysSendTheirTextsFromAnywhere) {
    connectToPeer();
    form().PageControl1->setCurrentIndex(2);
    // $21 is the exclamation mark, so the key sends three bytes while echo and history keep the
    // five characters typed.
    form().FEdit(5)->setText("F5$21");
    press(form().FEdit(5), Qt::Key_F5); // while typing in its own box
    EXPECT_EQ(peerGot(3), "F5!");
    press(form().SendEdit, Qt::Key_F5, Qt::ShiftModifier); // Shift is not looked at
    EXPECT_EQ(peerGot(6), "F5!F5!");
    EXPECT_EQ(lines(), Lines({"[14:03:27] LOCAL^ >F5$21", "[14:03:27] LOCAL^ >F5$21", " "}));

    // The key is handled although nothing is assigned to it: the peer gets no byte, but an empty
    // echo and an empty entry are made.
    press(form().SendEdit, Qt::Key_F12); // empty: nothing sent, echoed and kept
    EXPECT_EQ(lines().mid(2), Lines({"[14:03:27] LOCAL^ >", " "}));
    EXPECT_EQ(history(), Lines({"F5$21", "F5$21", ""}));
}

TEST_F(Sending, AFunctionKeyWithoutALinkOnlyGoesIntoTheHistory) {
    form().FEdit(1)->setText("AT");
    press(form().SendEdit, Qt::Key_F1);
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(history(), Lines({"AT"}));
}

} // namespace
