/*
 * Checks how a shown terminal view scrolls, selects, copies and paints. The tests write to the
 * view's own line store through a reference and then read back the scroll bars, the selected text
 * or the clipboard; the write alone has to move the view, as no test tells it about new lines. The
 * fixture fixes font and size, and the mouse test works out its positions from the font's metrics
 * and sends its events to the viewport.
 */
#include "terminal/terminal_lines.h"
#include "terminal/terminal_view.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class View : public ::testing::Test {
protected:
    View() {
        QFont font("Courier New");
        font.setPixelSize(11);
        view.setFont(font);
        view.resize(400, 200);
        view.show();
    }
    TTerminalView view;
    TTerminalLines& lines = *view.Lines();
};

TEST_F(View, EveryWriteScrollsTheCaretIntoSightAndDropsTheSelection) {
    for (int i = 0; i < 1000; ++i)
        lines.Add("line " + QByteArray::number(i));
    EXPECT_GE(view.TopLine() + view.VisibleLines(), 1000);
    EXPECT_LT(view.TopLine(), 1000);

    view.verticalScrollBar()->setValue(0); // the user scrolls away and selects
    view.SetSelection(0, 0, 2, 3);
    EXPECT_EQ(view.SelectedText(), "line 0\nline 1\nlin");
    lines.Add(QByteArray(300, 'w')); // a long line: the caret at its end is in sight
    EXPECT_FALSE(view.HasSelection());
    EXPECT_GT(view.TopLine(), 900);
    EXPECT_GT(view.horizontalScrollBar()->value(), 0);
}

TEST_F(View, CopiesTheSelectionAndSelectsAll) {
    lines.Add("[12:00:00] REMOTE >abc");
    lines.Add(QByteArray("x\x07y", 3));
    // The stamp and "REMOTE >" take columns 0 to 18, so column 19 is the 'a'. The end column is
    // exclusive: 2 takes in 'x' and 0x07 but not 'y'.
    view.SetSelection(0, 19, 1, 2);
    view.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QString("abc\nx\x07"));
    view.SelectAll();
    EXPECT_EQ(view.SelectedText(), QByteArray("[12:00:00] REMOTE >abc\nx\x07y", 26));
}

TEST_F(View, MouseSelectsOverLinesAndColumns) {
    lines.Add("abcdef");
    lines.Add("ghijkl");
    view.verticalScrollBar()->setValue(0);
    const int w = view.fontMetrics().horizontalAdvance('W');
    const int h = view.fontMetrics().lineSpacing();
    QWidget* vp = view.viewport();
    // The bare 2 is the margin around the text. The press lands on the left edge of column 2,
    // before 'c', and the release on that of column 3 one line down, after 'i'.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(2 + 2 * w, 2 + h / 2));
    QTest::mouseMove(vp, QPoint(2 + 3 * w, 2 + h + h / 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(2 + 3 * w, 2 + h + h / 2), QPointF(), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(2 + 3 * w, 2 + h + h / 2));
    EXPECT_EQ(view.SelectedText(), "cdef\nghi");
}

TEST_F(View, HoldsAMillionLinesAndPaints) {
    lines.BeginUpdate();
    for (int i = 0; i < 1000000; ++i)
        lines.Add("[12:00:00] REMOTE >0123456789");
    lines.EndUpdate();
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 1000000 - view.VisibleLines());
    view.viewport()->repaint();
    view.verticalScrollBar()->setValue(500000);
    view.viewport()->repaint();
}

} // namespace
