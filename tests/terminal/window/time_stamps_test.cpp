// View > Time Stamps with Milliseconds: every source of lines stamps them
// alike, the choice is remembered, and without it the lines are as before.

#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

using Lines = QList<QByteArray>;

// Both format tests run the same everySource() sequence and compare the whole list of lines, so a
// stray, missing or reordered line fails as surely as a wrong stamp.
class TimeStamps : public MainWindowTest {
protected:
    // 42 ms needs a leading zero, so the stamp must read .042; unpadded output would show as .42.
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27, 42))};
    LoopbackServer server;

    // One line from each source: received, sent three ways, a function key,
    // a command and a script echo.
    Lines everySource() {
        // EXPECT, not ASSERT: GoogleTest's ASSERT macros return without a value, which a function
        // returning Lines can't do.
        EXPECT_TRUE(connectToPeer(server));
        // Drops what connecting wrote, so the lists compared begin with the received text.
        form().Memo1->Lines()->Clear();
        session().ResetCounters();
        server.peer(0).send("hi\r");
        // "hi\r" is three bytes; waiting for all of them keeps the received line ahead of the
        // sends.
        EXPECT_TRUE(tickUntil([&] { return session().RxCount() == 3; }));
        form().SendEdit->setText("AT");
        RunHandler([&] { form().Button2Click(); });
        RunHandler([&] { form().Button1Click(); });
        RunHandler([&] { form().Button3Click(); });
        form().FEdit(1)->setText("F1");
        int key = 112;
        RunHandler([&] { form().FormKeyDown(key, {}); });
        RunHandler([&] { form().AsHex1Click(); });
        form().ScriptMemo->setPlainText("S");
        form().CheckBox1->setChecked(true);
        RunHandler([&] { form().Button4Click(); });
        return lines();
    }
};

TEST_F(TimeStamps, EverySourceCarriesMillisecondsWhenAskedFor) {
    EXPECT_FALSE(form().TimeStampsWithMilliseconds1->isChecked()); // off at first
    form().TimeStampsWithMilliseconds1->trigger();
    // "hi" stands without a stamp in both modes. Button1's stamp keeps its space before the
    // bracket, after the milliseconds, and its CR/LF leaves the empty line that follows.
    EXPECT_EQ(everySource(), Lines({"hi", "[14:03:27.042] LOCAL  >AT", "[14:03:27.042 ] LOCAL  >AT",
                                    "", "[14:03:27.042] LOCAL^ >AT", "[14:03:27.042] LOCAL^ >F1",
                                    "[14:03:27.042] COMMAND>Display Set to HEX",
                                    "[14:03:27.042] LOCAL  >S", " "}));
}

TEST_F(TimeStamps, WithoutThemEveryLineIsAsBefore) {
    EXPECT_EQ(everySource(),
              Lines({"hi", "[14:03:27] LOCAL  >AT", "[14:03:27 ] LOCAL  >AT", "",
                     "[14:03:27] LOCAL^ >AT", "[14:03:27] LOCAL^ >F1",
                     "[14:03:27] COMMAND>Display Set to HEX", "[14:03:27] LOCAL  >S", " "}));
}

TEST_F(TimeStamps, TheChoiceIsRememberedInASectionOfItsOwn) {
    EXPECT_TRUE(closeMainWindow());
    // The baseline: settings saved with the option never touched, to which the later comparisons
    // add only the [View] section.
    const QByteArray unused = program.read(program.iniPath());
    EXPECT_TRUE(unused.endsWith("F11=\r\nF12=\r\n")) << unused.toStdString(); // nothing new

    destroyForms();
    openForms();
    form().TimeStampsWithMilliseconds1->trigger();
    EXPECT_TRUE(closeMainWindow());
    EXPECT_EQ(program.read(program.iniPath()), unused + "[View]\r\nMilliseconds=1\r\n");

    destroyForms();
    openForms();
    EXPECT_TRUE(form().TimeStampsWithMilliseconds1->isChecked());
    // A fresh line shows that the restored choice reaches the stamps, not just the menu's check
    // mark.
    form().LogCommand("x");
    EXPECT_EQ(lines()[0], "[14:03:27.042] COMMAND>x");
    form().TimeStampsWithMilliseconds1->trigger();
    EXPECT_TRUE(closeMainWindow());
    // Switched off again, the key stays and holds 0.
    EXPECT_EQ(program.read(program.iniPath()), unused + "[View]\r\nMilliseconds=0\r\n");
}

} // namespace
