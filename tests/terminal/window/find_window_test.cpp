// Edit > Find in the main window: Ctrl+F opens the bar over a view that a
// real peer fills; the function keys still send from inside it; Enter
// finds instead of sending; Escape closes it.

#include "terminal/core/terminal_lines.h"
#include "terminal/view/find_bar.h"
#include "terminal/view/terminal_view.h"
#include "tests/support/main_window.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

namespace {

class FindWindow : public MainWindowTest {
protected:
    LoopbackServer server;
};

TEST_F(FindWindow, CtrlFFindsAReceivedLineWhileTheKeysKeepTheirJobs) {
    ASSERT_TRUE(connectToPeer(server));
    server.peer(0).send("alpha\rthe needle line\rbeta\r");
    ASSERT_TRUE(tickUntil([&] { return session().RxCount() == 27; }));
    const QList<QByteArray> shown = lines();
    const qsizetype needleLine =
        std::find_if(shown.begin(), shown.end(),
                     [](const QByteArray& l) { return l.contains("needle"); }) -
        shown.begin();

    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    QTest::keyClick(form().Memo1, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(form().FindBar->isVisible());
    ASSERT_TRUE(form().FindBar->FindEdit->hasFocus());
    QTest::keyClicks(form().FindBar->FindEdit, "NEEDLE");
    EXPECT_EQ(form().FindBar->Current(), (TFindMatch{needleLine, 23, 6}));

    // Enter walks the matches and sends nothing; F2 still sends its text.
    const qsizetype historyBefore = form().HistoryEntries().size();
    QTest::keyClick(form().FindBar->FindEdit, Qt::Key_Return);
    EXPECT_EQ(form().FindBar->Current().line, needleLine);
    form().FEdit(2)->setText("F2$0D");
    QTest::keyClick(form().FindBar->FindEdit, Qt::Key_F2);
    WaitUntil([&] { return server.peer(0).received().size() >= 3; });
    EXPECT_EQ(server.peer(0).received(), "F2\r");
    EXPECT_EQ(form().HistoryEntries().size(), historyBefore + 1);

    // More arrives while the bar is open: the match stays where it is.
    server.peer(0).send("gamma\r");
    ASSERT_TRUE(tickUntil([&] { return session().RxCount() == 33; }));
    EXPECT_EQ(form().FindBar->Current().line, needleLine);

    QTest::keyClick(form().FindBar->FindEdit, Qt::Key_Escape);
    EXPECT_FALSE(form().FindBar->isVisible());
}

} // namespace
