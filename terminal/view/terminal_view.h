#pragma once
// TTerminalView: the read-only terminal view (Memo1). It paints only the
// lines in sight, straight from the line model, so a view of millions of
// lines scrolls and grows as fast as one of ten. Lines do not wrap unless
// asked to (View > Wrap Long Lines): then a line wider than the view goes on
// in the rows below it, and the view scrolls by lines, never sideways.
// Lines with runs of colour and style are painted in them.
//
// Every write to the model moves the caret to the end of the written text,
// scrolls it into sight and drops the user's selection. Control bytes show
// as a coloured dot; the model keeps the byte itself. Bytes are drawn from a
// table made once per font (TerminalGlyphs), so painting costs the same
// whatever the lines hold.

#include "terminal/core/terminal_find.h"
#include "terminal/view/terminal_glyphs.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QMenu;
class QPainter;
class TTerminalLines;

class TTerminalView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TTerminalView(QWidget* parent = nullptr);

    TTerminalLines* Lines() const { return lines_; }

    // The selected text, lines joined by LF; empty without a selection.
    QByteArray SelectedText() const;
    bool HasSelection() const { return anchor_ != cursor_; }
    void CopyToClipboard() const;
    void SelectAll();
    void SetSelection(qsizetype fromLine, qsizetype fromColumn, qsizetype toLine,
                      qsizetype toColumn);

    // Scrolls down by whole lines as far as the text allows.
    void ScrollLines(int count);

    // While held, what the lines gain is neither followed nor painted: the
    // view keeps its place and its picture, and still answers the user,
    // until released, when it catches up at once. A window among several
    // flooded ones shows at a lower frame rate this way. Releasing says
    // whether there was anything to catch up.
    bool HoldFollowing(bool hold);
    bool FollowingHeld() const { return followHeld_; }
    // Held, and the lines changed since: something is not shown yet.
    bool HoldsChanges() const { return heldChange_; }

    void SetWrap(bool wrap);
    bool Wraps() const { return wrap_; }

    // Find: every match of the pattern in sight is marked, the current one
    // more strongly. While the current match is in the lines the view holds
    // still: writes and ScrollLines no longer move it, so the match stays in
    // sight while lines keep arriving. ClearFind lets it follow output again.
    void SetFind(const TFindPattern& pattern, TFindMatch current);
    void ClearFind() { SetFind(TFindPattern(), TFindMatch()); }
    // Brings the match into sight, to the middle of the view when it was out of it.
    void ShowMatch(const TFindMatch& match);
    // Brings a line into the middle of the view and marks it (a point
    // clicked in the plot). Like a match, it holds the view while lines keep
    // arriving, until the user clicks into the view or presses a key there.
    void ShowLine(qsizetype line);
    qsizetype ShownLine() const { return shownLine_; } // -1: none
    int TopLine() const;
    // Rows in sight: lines, unless they wrap.
    int VisibleLines() const;
    void SetPopupMenu(QMenu* menu) { popup_ = menu; }

    // Typing into the terminal: while a handler is set, every key pressed
    // in the view is offered to it before the view's own use (Tab and the
    // window's shortcuts included); it returns true for a key it takes.
    // Probe: only asked whether it would (before a shortcut fires).
    using KeyHandler = std::function<bool(const QKeyEvent& Key, bool Probe)>;
    void SetKeyHandler(KeyHandler Handler) { keyHandler_ = std::move(Handler); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Position {
        qsizetype line = 0;
        qsizetype column = 0;
        auto operator<=>(const Position&) const = default;
    };

    // One row of the view: the columns [from, to) of a line.
    struct Row {
        qsizetype line = 0;
        qsizetype from = 0;
        qsizetype to = 0;
        bool last = true; // the line's last row
    };

    void linesChanged();
    bool holding() const;
    void paintRow(QPainter& painter, const Row& row, int top);
    void markMatches(QPainter& painter, qsizetype line, QByteArrayView bytes, qreal left,
                     int top) const;
    void updateScrollBars();
    void ensureVisible(Position at);
    Position positionAt(const QPoint& point) const;
    qreal xOfColumn(qsizetype line, qsizetype column) const;
    int lineHeight() const;
    const TerminalGlyphs& glyphs() const;
    // Wrapping: the width a row takes, the rows of a line, the rows in
    // sight from the top line on, the last top line that fills the view.
    qreal wrapWidth() const;
    qsizetype rowsOf(qsizetype line) const;
    std::vector<Row> rowsInSight() const;
    qsizetype lastTopLine() const;
    void scrollRangeNow(); // the scroll bars' range for every line, held or not
    // The row of `line` that holds `column`.
    qsizetype rowOfColumn(qsizetype line, qsizetype column) const;

    TTerminalLines* lines_;
    mutable std::unique_ptr<TerminalGlyphs> glyphs_; // made on first use after a font change
    TerminalGlyphs::Runs runs_;
    QMenu* popup_ = nullptr;
    KeyHandler keyHandler_;
    TFindPattern findPattern_;
    TFindMatch findCurrent_;
    qsizetype shownLine_ = -1;
    Position anchor_;
    Position cursor_;
    bool selecting_ = false;
    bool wrap_ = false;
    bool followHeld_ = false; // HoldFollowing
    bool heldChange_ = false; // the lines changed while held
};
