// The find bar over a real view, offscreen: typing, walking, case, Escape,
// and the view holding still at a match while lines keep arriving.

#include "terminal/core/terminal_lines.h"
#include "terminal/view/find_bar.h"
#include "terminal/view/terminal_view.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class FindBar : public ::testing::Test {
protected:
    QWidget pane;
    TTerminalView* view = new TTerminalView(&pane);
    TFindBar* bar = new TFindBar(view, &pane);

    FindBar() {
        auto* column = new QVBoxLayout(&pane);
        column->addWidget(bar);
        column->addWidget(view, 1);
        QFont font("Courier New");
        font.setPixelSize(11);
        view->setFont(font);
        pane.resize(700, 300);
        pane.show();
        pane.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&pane));
        // 1000 lines; the text sought on lines 10 and 900, once in capitals.
        TTerminalLines& lines = *view->Lines();
        for (int i = 0; i < 1000; ++i)
            lines.Add("[14:03:27] REMOTE >line " + QByteArray::number(i) +
                      (i == 10    ? " needle"
                       : i == 900 ? " NEEDLE"
                                  : ""));
        lines.Add(" ");
    }

    TFindMatch at(qsizetype line, qsizetype column) const { return {line, column, 6}; }
    void type(const char* text) { QTest::keyClicks(bar->FindEdit, text); }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(bar->FindEdit, key, mods);
    }
    bool inSight(qsizetype line) const {
        return line >= view->TopLine() && line < view->TopLine() + view->VisibleLines();
    }
    // Pixels of the view painted in a match's colour.
    int marked(const QColor& colour) const {
        const QImage image = view->viewport()->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == colour;
        return n;
    }
};

TEST_F(FindBar, TypingJumpsAndEnterWalksRoundBothWays) {
    view->ScrollLines(-2000); // the top in sight: line 0
    bar->Open();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->FindEdit->hasFocus());
    type("need");
    EXPECT_EQ(bar->Current(), (TFindMatch{10, 27, 4}));
    type("le");
    EXPECT_EQ(bar->Current(), at(10, 27)); // a longer text stays on the same match
    press(Qt::Key_Return);
    EXPECT_EQ(bar->Current(), at(900, 28));
    EXPECT_TRUE(inSight(900));
    EXPECT_EQ(bar->FindStatus->text(), "");
    press(Qt::Key_Return);
    EXPECT_EQ(bar->Current(), at(10, 27));
    EXPECT_EQ(bar->FindStatus->text(), "Continued from the top");
    EXPECT_TRUE(inSight(10));
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(bar->Current(), at(900, 28));
    EXPECT_EQ(bar->FindStatus->text(), "Continued from the bottom");

    // Case: only the lower-case one, wherever the search stands.
    bar->MatchCaseBox->setChecked(true);
    EXPECT_EQ(bar->Current(), at(10, 27));
    press(Qt::Key_Return);
    EXPECT_EQ(bar->Current(), at(10, 27));
    bar->MatchCaseBox->setChecked(false);

    type("s");
    EXPECT_FALSE(bar->Current().IsValid());
    EXPECT_EQ(bar->FindStatus->text(), "Not found");

    press(Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(FindBar, MarksTheMatchesInSightAndTheCurrentOneMore) {
    const QColor match(255, 240, 90), current(255, 150, 40);
    view->ScrollLines(-2000);
    bar->Open();
    type("line 1");
    EXPECT_EQ(bar->Current(), at(1, 19));
    EXPECT_GT(marked(current), 0);
    EXPECT_GT(marked(match), 5 * marked(current)); // line 10 onwards, in sight too
    bar->Close();
    EXPECT_EQ(marked(match) + marked(current), 0);
}

TEST_F(FindBar, TheViewHoldsStillAtAMatchWhileLinesArrive) {
    bar->Open();
    type("needle");
    ASSERT_EQ(bar->Current(), at(10, 27));
    const int top = view->TopLine();
    TTerminalLines& lines = *view->Lines();
    for (int i = 0; i < 100; ++i) {
        lines.SetLastLine("more");
        lines.Add(" ");
    }
    view->ScrollLines(1); // as the receive tick does
    EXPECT_EQ(view->TopLine(), top);
    EXPECT_TRUE(inSight(10));

    // Closed: the next line written is followed again.
    press(Qt::Key_Escape);
    lines.SetLastLine("last");
    EXPECT_TRUE(inSight(lines.Count() - 1));
}

TEST_F(FindBar, ClearedLinesTakeTheMatchAlong) {
    bar->Open();
    type("needle");
    ASSERT_TRUE(bar->Current().IsValid());
    view->Lines()->Clear();
    EXPECT_FALSE(bar->Current().IsValid());
    view->Lines()->Add("a needle again");
    press(Qt::Key_Return);
    EXPECT_EQ(bar->Current(), at(0, 2));
}

// A search through many lines goes on in slices between the window's
// events; what is typed meanwhile takes its place, and Escape ends it.
TEST_F(FindBar, ALongSearchGoesOnInSlicesAndNewInputTakesItsPlace) {
    TTerminalLines& lines = *view->Lines();
    lines.SetLastLine("[14:03:27] REMOTE >more");
    for (int i = 0; i < 100000; ++i)
        lines.Add("[14:03:27] REMOTE >more " + QByteArray::number(i));
    const qsizetype last = lines.Count();
    lines.Add("[14:03:27] REMOTE >a haystack");
    lines.Add(" ");
    auto finished = [&] { return QTest::qWaitFor([&] { return !bar->Searching(); }, 20000); };
    view->ScrollLines(-200000); // the top in sight
    bar->SliceMs = 0;           // a few lines at a time
    bar->Open();

    // Each key begins a new search; the last one's answer is what shows.
    type("hay");
    EXPECT_TRUE(bar->Searching());
    EXPECT_EQ(bar->FindStatus->text(), "Searching");
    EXPECT_FALSE(bar->Current().IsValid());
    ASSERT_TRUE(finished());
    EXPECT_EQ(bar->Current(), (TFindMatch{last, 21, 3}));
    EXPECT_EQ(bar->FindStatus->text(), "");

    // Enter, again and again while it runs: one search, round to the same match.
    press(Qt::Key_Return);
    ASSERT_TRUE(bar->Searching());
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    ASSERT_TRUE(finished());
    EXPECT_EQ(bar->Current(), (TFindMatch{last, 21, 3}));
    EXPECT_EQ(bar->FindStatus->text(), "Continued from the top");
    // Shift+Enter while a forward search runs: the search goes the other way.
    press(Qt::Key_Return);
    ASSERT_TRUE(bar->Searching());
    press(Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(finished());
    EXPECT_EQ(bar->Current(), (TFindMatch{last, 21, 3}));
    EXPECT_EQ(bar->FindStatus->text(), "Continued from the bottom");

    // A miss under way: Clear starts it again over what is left (nothing),
    // Escape ends it and nothing of it shows later.
    type("x");
    ASSERT_TRUE(bar->Searching());
    lines.Clear();
    EXPECT_FALSE(bar->Searching());
    EXPECT_EQ(bar->FindStatus->text(), "Not found");
    for (int i = 0; i < 100000; ++i)
        lines.Add("[14:03:27] REMOTE >more " + QByteArray::number(i));
    type("x");
    ASSERT_TRUE(bar->Searching());
    press(Qt::Key_Escape);
    EXPECT_FALSE(bar->Searching());
    QTest::qWait(50);
    EXPECT_FALSE(bar->Current().IsValid());
    EXPECT_EQ(bar->FindStatus->text(), "");
}

} // namespace
