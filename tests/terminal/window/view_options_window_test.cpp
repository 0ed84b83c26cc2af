// View > Line Ends, ANSI Colours, Highlights... and Wrap Long Lines in the
// main window, with a real loopback peer: what the view, Copy, Save Terminal
// Data and the logs get; the hint for lines that end with LF; the choices
// remembered only once used.

#include "platform/widgets/common_dialogs.h"
#include "platform/widgets/status_bar.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "terminal/window/highlights_dialog.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTableWidget>

namespace {

using Lines = QList<QByteArray>;

// Green text between two colour codes, ended with CR LF, so one constant serves the tests for
// colours, for line ends and for raw bytes.
const QByteArray EspLine = "\x1b[0;32mI (312) cpu_start: Starting scheduler.\x1b[0m\r\n";

// Each test drives the real main window through its menu actions and slots, lets the loopback peer
// send bytes, then compares the view's lines, files or settings exactly. Helpers that assert
// return void, since a fatal assertion needs that. Calls to them are wrapped in
// ASSERT_NO_FATAL_FAILURE, because otherwise the test would run on after a failed wait.
class ViewOptions : public MainWindowTest {
protected:
    // The source of every [14:03:27] in the expected lines; it stands still until a test advances
    // it.
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};
    LoopbackServer server;

    // The answerers capture the fixture and locals of the test by reference, so none may stay
    // installed once the test is over.
    ~ViewOptions() override { SetFileDialogAnswerer({}); }

    // Connecting leaves its own lines and counts behind. They are replaced by one blank line and
    // zeroed counters, so that received text starts at row 0 and the counts cover only the test's
    // bytes.
    void connected() {
        ASSERT_TRUE(connectToPeer(server));
        form().Memo1->Lines()->Clear();
        form().Memo1->Lines()->Add(" ");
        session().ResetCounters();
    }
    // The peer sends the bytes; ticks until all of them came.
    void receive(const QByteArray& bytes) {
        // Taken before sending, so the wait is for this call's bytes alone and receive can be
        // called repeatedly.
        const int32_t before = session().RxCount();
        server.peer(0).send(bytes);
        // Waits on the byte count and not on the view, because half a colour sequence arrives
        // without changing any line.
        ASSERT_TRUE(tickUntil([&] { return session().RxCount() == before + bytes.size(); }));
    }
    // Saves the view through the menu handler and returns the file's bytes. Its own answerer stays
    // installed afterwards, so a test that needs another answer must set it again.
    QByteArray saved() {
        SetFileDialogAnswerer([&](const FileDialogRequest&) {
            return std::optional<QString>(program.path("saved"));
        });
        RunHandler([&] { form().SaveTerminalData1Click(); });
        return program.read("saved");
    }
    // The file is written when the window closes, so tests call closeMainWindow() before reading
    // it.
    QByteArray settings() const { return program.read(program.iniPath()); }
};

TEST_F(ViewOptions, AColouredCrLfDeviceShowsItsLinesInColourAndWritesThemWithoutCodes) {
    ASSERT_NO_FATAL_FAILURE(connected());
    form().LineEndAny1->trigger();
    form().AnsiColours1->trigger();
    EXPECT_TRUE(form().LineEndAny1->isChecked());
    EXPECT_FALSE(form().LineEndCr1->isChecked());
    SetFileDialogAnswerer(
        [&](const FileDialogRequest&) { return std::optional<QString>(program.path("live.log")); });
    form().LogToFile1->trigger();
    // Cut inside a sequence and between CR and LF, a tick apart.
    ASSERT_NO_FATAL_FAILURE(receive(EspLine.left(4)));
    // Takes all from byte 4 up to but not including the last one: 4 + (size - 5) = size - 1. The
    // piece therefore ends with CR, and its LF opens the next one.
    ASSERT_NO_FATAL_FAILURE(receive(EspLine.mid(4, EspLine.size() - 5)));
    ASSERT_NO_FATAL_FAILURE(receive("\n\x1b[1;31mE (1322) failed\x1b[0m\r\n"));
    // The split CR LF must count as one line end, with no empty line between the two. The last
    // entry is the open line that waits for more text.
    const Lines shown = {"[14:03:27] REMOTE >I (312) cpu_start: Starting scheduler.",
                         "[14:03:27] REMOTE >E (1322) failed", " "};
    EXPECT_EQ(lines(), shown);
    const TTerminalLines& view = *form().Memo1->Lines();
    ASSERT_EQ(view.Runs(0).size(), 1);
    // The prefix "[14:03:27] REMOTE >" is 19 characters long, so the colour starts at the first
    // received character and leaves the stamp plain.
    EXPECT_EQ(view.Runs(0)[0].column, 19u);
    // Code 32 is foreground 30 + 2, hence index 2; the 31 in the second line gives index 1.
    EXPECT_EQ(view.Runs(0)[0].attr.fg, TColour::Indexed(2));
    EXPECT_EQ(view.Runs(1)[0].attr.fg, TColour::Indexed(1));
    EXPECT_TRUE(view.Runs(1)[0].attr.Has(TTextAttr::Bold));

    form().Memo1->SelectAll();
    form().Copy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toLatin1(), shown.join('\n'));
    // A saved file ends every line with CR LF, the blank one included, while the copied text has
    // bare LFs between lines and none at the end.
    EXPECT_EQ(saved(), shown.join("\r\n") + "\r\n");
    form().LogToFile1->trigger(); // stops
    EXPECT_EQ(program.read("live.log"), shown.join("\r\n") + "\r\n");

    // Hex shows every byte, the codes too; the LF closes the CR's line.
    form().AsHex1->trigger();
    // Seven bytes are sent and seven hex pairs expected, although colours are still on: in hex the
    // sequence is data, not a colour.
    ASSERT_NO_FATAL_FAILURE(receive("\x1b[0m!\r\n"));
    EXPECT_EQ(lines().mid(2), Lines({"[14:03:27] COMMAND>Display Set to HEX",
                                     "[14:03:27] REMOTE >1B 5B 30 6D 21 0D 0A", " "}));
}

TEST_F(ViewOptions, WithEverythingOffTheLinesAreAsEver) {
    ASSERT_NO_FATAL_FAILURE(connected());
    ASSERT_NO_FATAL_FAILURE(receive(EspLine + "temp=21\n"));
    // Only CR ends a line here, so the LF after it becomes the first character of the next line.
    // ESC and LF both appear as \x07, and the last line stays open because no CR follows it.
    EXPECT_EQ(lines(), Lines({"[14:03:27] REMOTE >\x07[0;32mI (312) cpu_start: Starting "
                              "scheduler.\x07[0m",
                              "[14:03:27] REMOTE >\x07temp=21\x07"}));
    EXPECT_TRUE(form().Memo1->Lines()->Runs(0).empty());
}

TEST_F(ViewOptions, LfOnlyLinesGetOneHintInTheStatusBarNotInTheView) {
    ASSERT_NO_FATAL_FAILURE(connected());
    ASSERT_NO_FATAL_FAILURE(receive("temp=21\ntemp=22\n"));
    EXPECT_EQ(form().StatusBar1->currentMessage(), TForm1::LfHint);
    EXPECT_EQ(lines(), Lines({"[14:03:27] REMOTE >temp=21\x07temp=22\x07"}));
    // Two lines of eight bytes each make 16, counted from the reset in connected().
    EXPECT_EQ(panel(7), "Received: 16"); // the panels are as ever beneath it
    // Emptied by hand, so that a second hint would be noticed after the next LF.
    form().StatusBar1->clearMessage();
    ASSERT_NO_FATAL_FAILURE(receive("temp=23\n"));
    EXPECT_TRUE(form().StatusBar1->currentMessage().isEmpty()); // once

    // Choosing LF shows each as a line, stamped when its first byte came.
    form().LineEndLf1->trigger();
    form().Memo1->Lines()->Clear();
    form().Memo1->Lines()->Add(" ");
    ASSERT_NO_FATAL_FAILURE(receive("temp=24\n"));
    // The blank line was opened by the previous LF at 14:03:27. Moving on 60 seconds before its
    // text comes shows that the stamp is not taken at opening.
    clock.advance(60);
    ASSERT_NO_FATAL_FAILURE(receive("temp=25\n"));
    EXPECT_EQ(lines(), Lines({"[14:03:27] REMOTE >temp=24", "[14:04:27] REMOTE >temp=25", " "}));
}

TEST_F(ViewOptions, HighlightRulesColourNewLinesOnTopOfAnsiColours) {
    ASSERT_NO_FATAL_FAILURE(connected());
    EXPECT_EQ(form().HighlightRules(), DefaultHighlightRules()); // all off
    form().AnsiColours1->trigger();
    form().LineEndAny1->trigger();
    QList<THighlightRule> rules = DefaultHighlightRules();
    rules[0].enabled = true; // error: white on red, the whole line
    form().SetHighlightRules(rules);
    // The first line has a colour code but no match, the second a match but no code, so each
    // source of colour is seen by itself.
    ASSERT_NO_FATAL_FAILURE(receive("\x1b[32mok\x1b[0m\r\nan ERROR here\r\n"));
    const TTerminalLines& view = *form().Memo1->Lines();
    EXPECT_EQ(view.Runs(0)[0].attr.fg, TColour::Indexed(2));
    ASSERT_EQ(view.Runs(1).size(), 1);
    // Column 0 and not 19: a whole-line rule colours the stamp as well.
    EXPECT_EQ(view.Runs(1)[0].column, 0u);
    EXPECT_EQ(view.Runs(1)[0].attr.bg, rules[0].bg);

    EXPECT_TRUE(closeMainWindow());
    EXPECT_TRUE(settings().contains("Highlights=5\r\nHighlight1=\"on,text,anycase,line,"));
    // A new window has to read the rules back from the settings file. The view reference above
    // belongs to the old form and must not be used from here on.
    destroyForms();
    openForms();
    EXPECT_EQ(form().HighlightRules(), rules);
}

TEST_F(ViewOptions, TheHighlightsDialogEditsTheListInOrderAndRefusesABrokenExpression) {
    THighlightsDialog dialog(DefaultHighlightRules());
    EXPECT_EQ(dialog.Rules(), DefaultHighlightRules());
    EXPECT_EQ(dialog.Table->rowCount(), 5);
    dialog.AddButton->click();
    // The unclosed parenthesis makes this an invalid regular expression.
    dialog.Table->item(5, 1)->setText("t=\\d+(");
    dialog.Table->item(5, 2)->setCheckState(Qt::Checked); // a regular expression
    // The Up and Remove buttons act on the current row, so it is set first.
    dialog.Table->setCurrentCell(5, 0);
    // The new rule moves from row 5 to row 4 and the last default rule takes its place. Rules()
    // hands back the broken pattern as typed; it is checked only on OK.
    dialog.UpButton->click();
    QList<THighlightRule> rules = dialog.Rules();
    ASSERT_EQ(rules.size(), 6);
    EXPECT_EQ(rules[4].pattern, "t=\\d+(");
    EXPECT_TRUE(rules[4].regex);
    EXPECT_TRUE(rules[4].enabled);
    EXPECT_EQ(rules[5], DefaultHighlightRules()[4]);

    dialog.show();
    boxes.clear();
    dialog.OkButton->click();
    ASSERT_EQ(boxes.texts().size(), 1);
    // The message counts rules from 1, so row 4 is called rule 5.
    EXPECT_TRUE(boxes.texts()[0].startsWith("Rule 5: \"t=\\d+(\" is not a regular expression"))
        << boxes.texts()[0].toStdString();
    EXPECT_TRUE(dialog.isVisible());
    dialog.Table->item(4, 1)->setText("t=\\d+");
    dialog.OkButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    dialog.Table->setCurrentCell(0, 0);
    dialog.RemoveButton->click();
    EXPECT_EQ(dialog.Rules().size(), 5);
}

TEST_F(ViewOptions, ARawLogHoldsTheBytesAsReceived) {
    ASSERT_NO_FATAL_FAILURE(connected());
    FileDialogRequest asked;
    SetFileDialogAnswerer([&](const FileDialogRequest& r) {
        asked = r;
        // Index 1 picks the second filter, the raw bytes.
        return FileDialogAnswer(program.path("raw.log"), 1);
    });
    form().LogToFile1->trigger();
    EXPECT_EQ(asked.filters, QStringList({"Lines as shown (*)", "Raw bytes as received (*)"}));
    EXPECT_EQ(asked.filter, 0);
    EXPECT_EQ(form().LogStatus->text(), "Raw log: raw.log");
    // The length is given because the data starts with a NUL, at which a plain literal would end.
    const QByteArray bytes = EspLine + QByteArray("\x00\xff\r", 3);
    ASSERT_NO_FATAL_FAILURE(receive(bytes));
    // The exact comparison below fails if this text reaches the file.
    form().LogCommand("not in a raw log");
    form().LogToFile1->trigger();
    EXPECT_EQ(program.read("raw.log"), bytes);
    form().LogToFile1->trigger(); // the raw choice is offered first next time
    EXPECT_EQ(asked.filter, 1);
    form().LogToFile1->trigger();
    EXPECT_TRUE(closeMainWindow());
    EXPECT_TRUE(settings().endsWith("Raw=1\r\n")) << settings().toStdString();
}

TEST_F(ViewOptions, TheChoicesAreRememberedOnlyOnceUsed) {
    EXPECT_TRUE(closeMainWindow());
    // The baseline: a run in which no option was touched ends with the function keys and has no
    // [View] section.
    const QByteArray unused = settings();
    EXPECT_TRUE(unused.endsWith("F11=\r\nF12=\r\n")) << unused.toStdString();

    destroyForms();
    openForms();
    EXPECT_TRUE(form().LineEndCr1->isChecked());
    EXPECT_FALSE(form().AnsiColours1->isChecked() || form().WrapLongLines1->isChecked() ||
                 form().Memo1->Wraps());
    form().LineEndLf1->trigger();
    form().AnsiColours1->trigger();
    form().WrapLongLines1->trigger();
    EXPECT_TRUE(form().Memo1->Wraps());
    EXPECT_TRUE(closeMainWindow());
    // Comparing the whole file shows that the section is appended and nothing else changes.
    EXPECT_EQ(settings(), unused + "[View]\r\nLineEnd=LF\r\nAnsiColours=1\r\nWrapLines=1\r\n");

    destroyForms();
    openForms();
    EXPECT_TRUE(form().LineEndLf1->isChecked());
    EXPECT_TRUE(form().AnsiColours1->isChecked());
    EXPECT_TRUE(form().WrapLongLines1->isChecked());
    EXPECT_TRUE(form().Memo1->Wraps());
    form().LineEndCr1->trigger();
    form().AnsiColours1->trigger();
    form().WrapLongLines1->trigger();
    EXPECT_TRUE(closeMainWindow());
    // Back at the defaults, the section is still written, with CR and zeros: once used, a choice
    // is kept even if it equals the default.
    EXPECT_EQ(settings(), unused + "[View]\r\nLineEnd=CR\r\nAnsiColours=0\r\nWrapLines=0\r\n");
}

TEST_F(ViewOptions, AHalfReceivedSequenceIsShownWhenTheLinkCloses) {
    ASSERT_NO_FATAL_FAILURE(connected());
    form().AnsiColours1->trigger();
    // The CR ends "ok"; the five bytes after it are an unfinished sequence, held back in case the
    // rest comes.
    ASSERT_NO_FATAL_FAILURE(receive("ok\r\x1b[1;3"));
    EXPECT_EQ(lines(), Lines({"[14:03:27] REMOTE >ok", " "}));
    RunHandler([&] { form().Disconnect1Click(); });
    // On closing, the held bytes appear as text, with ESC as \x07. Only two lines are compared,
    // leaving out whatever the disconnect adds after them.
    EXPECT_EQ(unstampedLines().mid(0, 2), Lines({"[t] REMOTE >ok", "[t] REMOTE >\x07[1;3"}));
}

} // namespace
