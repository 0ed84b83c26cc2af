#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace {

constexpr int Margin = 2; // the view's margin around its text

QFont pixelFont(const char* family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

class View : public ::testing::Test {
protected:
    View() {
        view.setFont(pixelFont("Courier New", 11));
        view.resize(400, 200);
        view.show();
    }

    // Where a column of a line starts, from the font's advance of each
    // character alone: bytes below 32 and 127 are the middle dot.
    qreal xOf(const QByteArray& line, qsizetype column) const {
        const QFontMetricsF fm(view.font());
        qreal x = 0;
        for (qsizetype i = 0; i < column; ++i) {
            const auto b = uchar(line[i]);
            x += fm.horizontalAdvance(QChar(b < 32 || b == 127 ? 0xB7 : b));
        }
        return x;
    }

    // The columns of the row `row` in sight that show the control colour,
    // for a fixed-pitch font.
    std::set<int> dotColumns(int row) {
        return columnsWhere(row, [](const QColor& c) {
            return c.blue() - c.red() > 40 && c.green() - c.red() > 20;
        });
    }
    // The columns of the row with a pixel the test likes (in the middle
    // half of the cell, where a neighbour's ink does not reach).
    template <class F> std::set<int> columnsWhere(int row, F likes, bool middle = false) {
        const QImage image = view.viewport()->grab().toImage();
        const int h = view.fontMetrics().lineSpacing();
        const qreal cell = QFontMetricsF(view.font()).horizontalAdvance('W');
        const int scrolled = view.horizontalScrollBar()->value();
        std::set<int> columns;
        for (int y = Margin + row * h; y < Margin + (row + 1) * h; ++y)
            for (int x = Margin; x < image.width(); ++x) {
                const qreal at = (x - Margin + scrolled) / cell;
                const qreal within = at - std::floor(at);
                if (middle && (within < 0.25 || within > 0.75)) continue;
                if (likes(image.pixelColor(x, y))) columns.insert(int(at));
            }
        return columns;
    }

    // A left-button drag over the viewport.
    void drag(QPointF from, QPointF to) {
        QWidget* vp = view.viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, from.toPoint());
        QMouseEvent move(QEvent::MouseMove, to, QPointF(), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to.toPoint());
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

TEST_F(View, AHeldViewKeepsItsPlaceUntilReleasedThenCatchesUp) {
    for (int i = 0; i < 100; ++i)
        lines.Add("line " + QByteArray::number(i));
    const int top = view.TopLine();
    EXPECT_FALSE(view.HoldFollowing(true)); // nothing to catch up yet

    for (int i = 100; i < 1000; ++i)
        lines.Add("line " + QByteArray::number(i));
    view.ScrollLines(5);
    EXPECT_EQ(view.TopLine(), top); // neither the writes nor the tick moved it
    EXPECT_EQ(view.verticalScrollBar()->maximum(), top);
    view.SetSelection(0, 0, 1, 2); // the user may still select while it is held
    EXPECT_EQ(view.SelectedText(), "line 0\nli");

    EXPECT_TRUE(view.HoldFollowing(false));
    EXPECT_GE(view.TopLine() + view.VisibleLines(), 1000); // the last line in sight
    EXPECT_EQ(view.verticalScrollBar()->maximum(), view.TopLine());
    EXPECT_FALSE(view.HoldFollowing(false));

    // A match or a line the user asks for in what was written while held
    // comes into sight at once.
    view.HoldFollowing(true);
    for (int i = 1000; i < 2000; ++i)
        lines.Add("line " + QByteArray::number(i));
    view.ShowMatch({1900, 0, 4});
    EXPECT_LE(view.TopLine(), 1900);
    EXPECT_GT(view.TopLine() + view.VisibleLines(), 1900);
    view.ShowLine(1500);
    EXPECT_LE(view.TopLine(), 1500);
    EXPECT_GT(view.TopLine() + view.VisibleLines(), 1500);
    view.ClearFind();
    view.HoldFollowing(false);

    // Cleared while held: released, the view shows what is left.
    view.HoldFollowing(true);
    lines.Clear();
    lines.Add("after");
    EXPECT_TRUE(view.HoldFollowing(false));
    EXPECT_EQ(view.TopLine(), 0);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
}

TEST_F(View, AShownLineHoldsTheViewUntilTheUserTakesOver) {
    for (int i = 0; i < 1000; ++i)
        lines.Add("line " + QByteArray::number(i));
    view.ShowLine(300);
    EXPECT_EQ(view.ShownLine(), 300);
    const int top = view.TopLine();
    EXPECT_LE(top, 300);
    EXPECT_GT(top + view.VisibleLines(), 300);
    // Marked, across the whole width.
    const QImage image = view.viewport()->grab().toImage();
    const int y = Margin + (300 - top) * view.fontMetrics().lineSpacing() + 1;
    EXPECT_NE(image.pixelColor(image.width() - 3, y), QColor(Qt::white));

    for (int i = 0; i < 100; ++i) // lines keep arriving
        lines.Add("more");
    view.ScrollLines(1);
    EXPECT_EQ(view.TopLine(), top);

    QTest::mouseClick(view.viewport(), Qt::LeftButton);
    EXPECT_EQ(view.ShownLine(), -1);
    lines.Add("next");
    EXPECT_GT(view.TopLine(), 1000);

    view.ShowLine(5); // a key lets go too; a line cleared away holds nothing
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.ShownLine(), -1);
    view.ShowLine(5);
    lines.Clear();
    EXPECT_EQ(view.ShownLine(), -1);
    view.ShowLine(0); // no such line
    EXPECT_EQ(view.ShownLine(), -1);
}

TEST_F(View, CopiesTheSelectionAndSelectsAll) {
    lines.Add("[12:00:00] REMOTE >abc");
    lines.Add(QByteArray("x\x07y", 3));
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

// Bytes that text shaping treats specially (0x9C, the soft hyphen 0xAD,
// C1 controls) take one cell each like every other byte.
const QByteArray EightBitLine("ab\x9c\x01\xad\x02\x85"
                              "cd\x7f\xff\x1b"
                              "e",
                              12);

TEST_F(View, ControlBytesShowAsDotsInTheirOwnColumns) {
    lines.Add(EightBitLine);
    lines.Add("no control bytes");
    view.horizontalScrollBar()->setValue(0);
    EXPECT_EQ(dotColumns(0), (std::set<int>{3, 5, 9, 11}));
    EXPECT_EQ(dotColumns(1), std::set<int>{});
}

TEST_F(View, PaintsTheLinesInSightWhereTheScrollBarsSay) {
    // Line i has its dot in column i % 40.
    for (int i = 0; i < 200; ++i) {
        QByteArray line(80, '-');
        line[i % 40] = '\x01';
        lines.Add(line);
    }
    for (const auto& [top, left] : {std::pair{0, 0}, {57, 0}, {57, 10}, {140, 10}}) {
        view.verticalScrollBar()->setValue(top);
        view.horizontalScrollBar()->setValue(
            int(left * QFontMetricsF(view.font()).horizontalAdvance('W')));
        for (int row : {0, 3})
            EXPECT_EQ(dotColumns(row), std::set<int>{(top + row) % 40}) << top << " " << row;
    }
}

TEST_F(View, TheLongestLineFitsTheHorizontalExtentExactly) {
    lines.Add("short");
    lines.Add(QByteArray(300, 'x') + '\x01');
    lines.Add("short again");
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    // The last byte shows, in the last cell before the right margin.
    const qreal cell = QFontMetricsF(view.font()).horizontalAdvance('W');
    const int scrolled = view.horizontalScrollBar()->value();
    const int lastCellInSight = int((scrolled + view.viewport()->width() - 2 * Margin) / cell) - 1;
    EXPECT_EQ(dotColumns(1), std::set<int>{300});
    EXPECT_EQ(lastCellInSight, 300);
}

TEST_F(View, MouseSelectsAndCopiesExactBytesInAnyFont) {
    const QByteArray second("[12:00:00] REMOTE >AV\xe9\x01To", 25);
    for (const char* family : {"Courier New", "Liberation Sans"}) {
        SCOPED_TRACE(family);
        view.setFont(pixelFont(family, 13));
        lines.Clear();
        lines.Add(EightBitLine);
        lines.Add(second);
        view.verticalScrollBar()->setValue(0);
        view.horizontalScrollBar()->setValue(0);
        const int h = view.fontMetrics().lineSpacing();
        // A quarter into a cell is nearest to its left edge.
        const auto at = [&](int row, const QByteArray& line, int column) {
            const qreal cell = xOf(line, column + 1) - xOf(line, column);
            return QPointF(Margin + xOf(line, column) + cell / 4, Margin + row * h + h / 2);
        };
        drag(at(0, EightBitLine, 2), at(1, second, 22));
        EXPECT_EQ(view.SelectedText(), EightBitLine.mid(2) + '\n' + second.left(22));
        view.CopyToClipboard();
        EXPECT_EQ(QApplication::clipboard()->text(),
                  QString::fromLatin1(EightBitLine.mid(2) + '\n' + second.left(22)));
        drag(at(1, second, 23), at(1, second, 19));
        EXPECT_EQ(view.SelectedText(), "AV\xe9\x01");
    }
}

TEST_F(View, AFontChangeLaysEverythingOutAgain) {
    lines.Add(QByteArray(20, 'x') + '\x01' + QByteArray(120, 'y'));
    view.horizontalScrollBar()->setValue(0);
    const int extent = view.horizontalScrollBar()->maximum() + view.viewport()->width();
    ASSERT_EQ(dotColumns(0), std::set<int>{20});

    view.setFont(pixelFont("Courier New", 22));
    view.horizontalScrollBar()->setValue(0);
    EXPECT_EQ(dotColumns(0), std::set<int>{20}); // in the same column of bigger cells
    const int biggerExtent = view.horizontalScrollBar()->maximum() + view.viewport()->width();
    EXPECT_NEAR(biggerExtent - 2 * Margin, 2 * (extent - 2 * Margin), 2);
    const qreal cell = QFontMetricsF(view.font()).horizontalAdvance('W');
    const int h = view.fontMetrics().lineSpacing();
    drag(QPointF(Margin + 18.2 * cell, h / 2), QPointF(Margin + 21.2 * cell, h / 2));
    EXPECT_EQ(view.SelectedText(), QByteArray("xx\x01", 3));
}

TEST_F(View, PaintsRunsOfColourWithTheirText) {
    TTextAttr red, onBlue, bold;
    red.fg = TColour::Rgb(255, 0, 0);
    onBlue.bg = TColour::Rgb(0, 0, 255);
    bold.flags = TTextAttr::Bold | TTextAttr::Underline;
    TAttrRuns runs;
    runs.Set(2, red);
    runs.Set(6, onBlue);
    runs.Set(10, bold);
    runs.Set(12, TTextAttr());
    lines.Add(QByteArray("WWWWWWWWWWW\x01WWW", 15), runs);
    view.horizontalScrollBar()->setValue(0);
    const auto isRed = [](const QColor& c) {
        return c.red() > 180 && c.green() < 90 && c.blue() < 90;
    };
    const std::set<int> redText = columnsWhere(0, isRed, true);
    EXPECT_EQ(redText, (std::set<int>{2, 3, 4, 5}));
    const std::set<int> blue =
        columnsWhere(0, [](const QColor& c) { return c == QColor(0, 0, 255); });
    EXPECT_EQ(blue, (std::set<int>{6, 7, 8, 9}));
    EXPECT_EQ(dotColumns(0), std::set<int>{11}); // a control byte keeps its colour
    // Selected, the colours stay with their text.
    view.SetSelection(0, 0, 0, 15);
    EXPECT_EQ(columnsWhere(0, isRed, true), redText);
}

TEST_F(View, WrappedLinesGoOnInTheRowsBelowAndTheViewScrollsByLines) {
    const qreal cell = QFontMetricsF(view.font()).horizontalAdvance('W');
    const int h = view.fontMetrics().lineSpacing();
    view.SetWrap(true);
    const int columns = int((view.viewport()->width() - 2 * Margin) / cell);
    QByteArray longLine(2 * columns + 5, 'x'); // three rows
    longLine[columns + 3] = '\x01';            // the second, column 3
    lines.Add("first");
    lines.Add(longLine);
    lines.Add("last\x01");
    view.verticalScrollBar()->setValue(0);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(dotColumns(2), std::set<int>{3});
    EXPECT_EQ(dotColumns(4), std::set<int>{4});
    drag(QPointF(Margin + 1.2 * cell, Margin + 2 * h + h / 2),
         QPointF(Margin + 4.2 * cell, Margin + 2 * h + h / 2));
    EXPECT_EQ(view.SelectedText(), QByteArray("xx\x01", 3));

    // Following the output: the last line in sight at the bottom, with no
    // room above it for one line more.
    for (int i = 0; i < 100; ++i)
        lines.Add(longLine);
    lines.Add("end\x01");
    const int rowsAbove = int(lines.Count() - 1 - view.TopLine()) * 3;
    EXPECT_LE(rowsAbove + 1, view.VisibleLines());
    EXPECT_GT(rowsAbove + 1 + 3, view.VisibleLines());
    EXPECT_EQ(dotColumns(rowsAbove), std::set<int>{3});
    EXPECT_EQ(view.verticalScrollBar()->maximum(), view.TopLine());

    // Unwrapped again, a line is a row and the view scrolls sideways.
    view.SetWrap(false);
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), lines.Count() - view.VisibleLines());
}

} // namespace
