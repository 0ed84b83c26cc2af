// Repeating a function key against a real loopback peer, the timer driven by
// hand and the clock fixed: what each send does, what stops it, what is
// remembered.

#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/main_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace {

class RepeatKeys : public MainWindowTest {
protected:
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};
    LoopbackServer server;

    // Counts from the start of the connection, not from the last send, so n grows from call to
    // call. A wait that times out is not reported here; the caller's comparison then shows what
    // did arrive. The short run afterwards gives surplus bytes time to turn up.
    QByteArray peerGot(qsizetype n) {
        WaitUntil([&] { return server.peer(0).received().size() >= n; });
        RunEventLoop(30); // and nothing more
        return server.peer(0).received();
    }
    // Keys count from 1 and the combo box from 0, so F3 is index 2. The key has to be chosen
    // first: choosing it loads its own interval, which would overwrite a value set before.
    void choose(int key, int ms) {
        form().RepeatKeyCombo->setCurrentIndex(key - 1);
        form().RepeatIntervalEdit->setValue(ms);
    }
    void fire() {
        RunHandler([&] { form().RepeatTimerTimer(); });
    }
    // Key, timer and button text must agree here and in stopped() alike. The two are not
    // opposites: a repeat that was only half ended fails both.
    bool repeating() const {
        return form().RepeatingKey() != 0 && form().RepeatTimer->isActive() &&
               form().RepeatButton->text() == "Stop";
    }
    bool stopped() const {
        return form().RepeatingKey() == 0 && !form().RepeatTimer->isActive() &&
               form().RepeatButton->text() == "Start" && form().RepeatKeyCombo->isEnabled();
    }
};

TEST_F(RepeatKeys, EachSendGoesTheWayOfTheKeyAtOnceAndThenEveryInterval) {
    EXPECT_FALSE(form().RepeatButton->isEnabled()); // no link yet
    ASSERT_TRUE(connectToPeer(server));
    form().UpdateStatus();
    EXPECT_TRUE(form().RepeatButton->isEnabled());
    // Removes the lines the connection logged.
    form().Memo1->Lines()->Clear();
    form().FEdit(3)->setText("AT$0D");
    choose(3, 60000); // the timer is driven by hand: its own turn never comes
    RunHandler([&] { form().RepeatButtonClick(); });
    EXPECT_TRUE(repeating());
    EXPECT_EQ(form().RepeatTimer->interval(), 60000);
    EXPECT_FALSE(form().RepeatIntervalEdit->isEnabled());
    // Starting sends once without waiting for the interval. The five characters typed are three
    // bytes on the wire, as $0D becomes a CR.
    EXPECT_EQ(peerGot(3), "AT\r");

    fire();
    fire();
    // One send at the start and two turns of the timer: three times three bytes.
    EXPECT_EQ(peerGot(9), "AT\rAT\rAT\r");
    EXPECT_EQ(session().TxCount(), 9);
    // The history takes the text as typed, once for each send, with no merging of equal entries.
    EXPECT_EQ(form().HistoryEntries(), QList<QByteArray>({"AT$0D", "AT$0D", "AT$0D"}));
    EXPECT_EQ(lines().count("[14:03:27] LOCAL^ >AT$0D"), 3);

    // One key at a time: another one takes over.
    form().FEdit(5)->setText("B");
    choose(5, 60000);
    // No stop is needed in between. The takeover sends "B" at once and the turn below sends it
    // again, which brings the total from 9 to 11 bytes.
    RunHandler([&] { form().StartRepeat(5); });
    EXPECT_EQ(form().RepeatingKey(), 5);
    EXPECT_EQ(form().RepeatKeyCombo->currentText(), "F5");
    fire();
    EXPECT_EQ(peerGot(11), "AT\rAT\rAT\rBB");
}

TEST_F(RepeatKeys, TheButtonEscapeAndTheLinkClosingStopIt) {
    ASSERT_TRUE(connectToPeer(server));
    form().UpdateStatus();
    form().FEdit(1)->setText("x");
    const struct {
        const char* how;
        std::function<void()> stop;
    } stoppers[] = {
        {"button", [&] { RunHandler([&] { form().RepeatButtonClick(); }); }},
        {"escape",
         [&] {
             form().SendEdit->setText("kept");
             form().SendEdit->setFocus();
             // In the send box Escape otherwise empties the text. While a repeat runs it ends the
             // repeat and leaves the text alone.
             QTest::keyClick(form().SendEdit, Qt::Key_Escape);
             EXPECT_EQ(form().SendEdit->text(), "kept"); // the window took the key
         }},
        {"peer gone",
         [&] {
             server.peer(0).close();
             ASSERT_TRUE(WaitUntil([&] { return !session().ControlSocket()->IsConnected(); }));
         }},
        {"disconnect", [&] { RunHandler([&] { form().Disconnect1Click(); }); }},
    };
    // The order matters. The button and Escape leave the link up, and a repeat can still be
    // started after the peer has gone; after a disconnect none starts, so that one comes last.
    for (const auto& s : stoppers) {
        SCOPED_TRACE(s.how);
        RunHandler([&] { form().StartRepeat(1); });
        ASSERT_TRUE(repeating());
        s.stop();
        EXPECT_TRUE(stopped());
        // Read after the stop, because starting has already sent once and made an entry.
        const qsizetype history = form().HistoryEntries().size();
        fire(); // a tick already on its way sends nothing
        EXPECT_EQ(form().HistoryEntries().size(), history);
    }
    // Without a link it does not start at all.
    RunHandler([&] { form().StartRepeat(1); });
    EXPECT_TRUE(stopped());
}

TEST_F(RepeatKeys, ATextThatCannotBeSentStopsItWithOneMessage) {
    ASSERT_TRUE(connectToPeer(server));
    form().UpdateStatus();
    // $ introduces a hexadecimal code and G is no such digit. The first send happens on starting,
    // so the repeat is over before its timer has had a turn.
    form().FEdit(4)->setText("$4G");
    RunHandler([&] { form().StartRepeat(4); });
    EXPECT_TRUE(stopped());
    EXPECT_EQ(boxes.texts(), QStringList("'$4G' is not a valid integer value"));

    form().FEdit(4)->setText("ok");
    RunHandler([&] { form().StartRepeat(4); });
    ASSERT_TRUE(repeating());
    // The box is read again for each send, so an edit takes effect at the next turn and a bad code
    // stops a repeat that was running well.
    form().FEdit(4)->setText("$4G"); // edited while it repeats
    fire();
    EXPECT_TRUE(stopped());
    EXPECT_EQ(boxes.texts().size(), 2);
}

TEST_F(RepeatKeys, AFastRepeatLeavesTheReceiveTickItsTurn) {
    ASSERT_TRUE(connectToPeer(server));
    form().UpdateStatus();
    tick(); // the last receive tick: now
    server.peer(0).send("hi\r");
    ASSERT_TRUE(WaitUntil([&] { return session().RxRing().Waiting() == 3; }));
    form().FEdit(2)->setText("p");
    choose(2, 10);
    // A send every 10 ms would put off the 20 ms receive timer for as long as the repeat lasts.
    // The repeat's own turn therefore has to run the tick once 20 ms have passed since the last
    // one: not yet at 10, but at 20.
    RunHandler([&] { form().StartRepeat(2); }); // each send restarts Timer1
    clock.advanceMs(10);
    fire();
    EXPECT_FALSE(lines().join('\n').contains("REMOTE >hi"));
    clock.advanceMs(10);
    fire(); // Timer1's 20 ms are up: the tick runs
    EXPECT_TRUE(lines().join('\n').contains("REMOTE >hi"));
}

TEST_F(RepeatKeys, EachKeyKeepsItsIntervalInASectionOfItsOwn) {
    EXPECT_EQ(form().RepeatIntervalEdit->value(), 1000);
    choose(3, 250);
    choose(5, 10);
    // The same as the default, so F1 gets no line in the section; F3 and F5 differ from it and do.
    choose(1, 1000);
    EXPECT_TRUE(closeMainWindow());
    EXPECT_TRUE(
        program.read(program.iniPath()).endsWith("F12=\r\n[Repeat]\r\nF3=250\r\nF5=10\r\n"));
    destroyForms();
    openForms();
    // F1 and F12 have no stored interval and come back with the default of 1000, the other two
    // with what was saved.
    const struct { int key, ms; } kept[] = {{1, 1000}, {3, 250}, {5, 10}, {12, 1000}};
    for (const auto& k : kept) {
        form().RepeatKeyCombo->setCurrentIndex(k.key - 1);
        EXPECT_EQ(form().RepeatIntervalEdit->value(), k.ms) << "F" << k.key;
    }
}

} // namespace
