/*
 * Shows the line model as scrollable text and turns mouse, keyboard, find and wrap input into
 * scroll positions and a selection. A model change arrives in linesChanged, which moves the caret,
 * renews the scroll ranges and follows the caret unless something holds the view. The vertical
 * scroll bar's value is the index of the top line, wrapped or not, and both painting and mouse
 * mapping start from it. Ranges have to be renewed before a value is set, because a Qt scroll bar
 * clamps values to its range. Painting fills the backgrounds row by row while it collects the
 * glyphs, then draws the collected text and the caret on top.
 */
#include "terminal/view/terminal_view.h"

#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_palette.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace {

// Pixels kept free around the text. Painting adds it and positionAt takes it off again, so the two
// have to agree or clicks land beside the character.
constexpr int Margin = 2;
const QColor ControlColour(0, 128, 160);
const QColor MatchColour(255, 240, 90);
const QColor CurrentMatchColour(255, 150, 40);
const QColor ShownLineColour(200, 225, 255);

} // namespace

// The model is a QObject child of the view and is deleted with it.
TTerminalView::TTerminalView(QWidget* parent)
    : QAbstractScrollArea(parent), lines_(new TTerminalLines(this)) {
    // Bars that are always there keep the viewport's size from depending on the text; a bar that
    // came and went would resize the viewport and change the page in turn.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Qt clears the viewport before each paintEvent, which fills only coloured, marked and
    // selected stretches itself.
    viewport()->setAutoFillBackground(true);
    QPalette p = viewport()->palette();
    // paintEvent and paintRow read these two roles back for text, caret and run colours, so the
    // view stays black on white whatever the desktop's theme.
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    viewport()->setPalette(p);
    connect(lines_, &TTerminalLines::Changed, this, &TTerminalView::linesChanged);
    updateScrollBars();
}

void TTerminalView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // A new font means new line heights and widths.
    if (event->type() == QEvent::FontChange) {
        // The glyph table belongs to the old font. It goes before updateScrollBars, which measures
        // with glyphs() and so builds the new one.
        glyphs_.reset();
        updateScrollBars();
        viewport()->update();
    }
}

const TerminalGlyphs& TTerminalView::glyphs() const {
    // Built lazily inside a const method, hence the mutable member. A reference handed out is good
    // only until the next font change.
    if (!glyphs_) glyphs_ = std::make_unique<TerminalGlyphs>(font(), viewport());
    return *glyphs_;
}

int TTerminalView::lineHeight() const {
    // At least 1, since VisibleLines and positionAt divide by it.
    return std::max(1, fontMetrics().lineSpacing());
}

int TTerminalView::VisibleLines() const {
    // Whole lines only: a viewport 404 high with lines of 16 gives (404 - 4) / 16 = 25. Never
    // below 1, so a tiny viewport still has a page to scroll by.
    return std::max(1, (viewport()->height() - 2 * Margin) / lineHeight());
}

int TTerminalView::TopLine() const {
    return verticalScrollBar()->value();
}

void TTerminalView::updateScrollBars() {
    const int page = VisibleLines();
    QScrollBar* v = verticalScrollBar();
    // A scroll bar holds an int while lines are counted in qsizetype, so the range stops at
    // INT_MAX.
    v->setRange(0, int(std::min<qsizetype>(INT_MAX, lastTopLine())));
    v->setPageStep(page);
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    if (wrap_) {
        h->setRange(0, 0);
        return;
    }
    // An estimate from the widest glyph and the longest line, so no line has to be measured. With
    // a widest glyph of 8.5 and 101 columns it is 859 + 4 = 863, which in a viewport of 800 gives
    // a range up to 63.
    const qsizetype width =
        qsizetype(std::ceil(glyphs().widest() * qreal(lines_->MaxLength()))) + 2 * Margin;
    h->setRange(
        0, int(std::min<qsizetype>(INT_MAX, std::max<qsizetype>(0, width - viewport()->width()))));
    h->setPageStep(viewport()->width());
    h->setSingleStep(fontMetrics().averageCharWidth());
}

void TTerminalView::SetWrap(bool wrap) {
    if (wrap == wrap_) return;
    // Set before the policy changes: that can resize the viewport, and resizeEvent then computes
    // the ranges for the new mode.
    wrap_ = wrap;
    setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setValue(0);
    // Has to come before ensureVisible, whose value would otherwise be clamped to the other mode's
    // range.
    updateScrollBars();
    if (lines_->Count() && !holding()) ensureVisible(cursor_);
    viewport()->update();
}

qreal TTerminalView::wrapWidth() const {
    return std::max(1, viewport()->width() - 2 * Margin);
}

qsizetype TTerminalView::rowsOf(qsizetype line) const {
    return wrap_ ? glyphs().rowCount(lines_->View(line), wrapWidth()) : 1;
}

qsizetype TTerminalView::rowOfColumn(qsizetype line, qsizetype column) const {
    if (!wrap_ || line < 0 || line >= lines_->Count()) return 0;
    std::vector<qsizetype> starts;
    glyphs().rowStarts(lines_->View(line), wrapWidth(), starts);
    // upper_bound finds the first row that starts after the column, and the row before it holds
    // the column. With starts 0, 80, 160, column 80 gives 2 - 1 = row 1. A column past the line's
    // end falls in the last row.
    return qsizetype(std::upper_bound(starts.begin(), starts.end(), column) - starts.begin()) - 1;
}

qsizetype TTerminalView::lastTopLine() const {
    const qsizetype count = lines_->Count();
    const int page = VisibleLines();
    // With 100 lines and a page of 25 the last top line is 75; a text shorter than the page stays
    // at 0.
    if (!wrap_) return std::max<qsizetype>(0, count - page);
    // Back from the end until the rows fill the view.
    qsizetype top = count;
    qsizetype rows = 0;
    while (top > 0) {
        // With a page of 5 and last lines of 3, 2 and 2 rows, the two of 2 fit and the one of 3
        // would make 7, so the top is the second last line. The top < count test lets the last
        // line in even when it alone is taller than the page.
        const qsizetype r = rowsOf(top - 1);
        if (rows + r > page && top < count) break;
        rows += r;
        --top;
    }
    return std::min(top, std::max<qsizetype>(0, count - 1));
}

std::vector<TTerminalView::Row> TTerminalView::rowsInSight() const {
    std::vector<Row> rows;
    const qsizetype count = lines_->Count();
    const int page = VisibleLines() + 1; // the part of one more row that shows
    std::vector<qsizetype> starts;
    for (qsizetype i = TopLine(); i < count && int(rows.size()) < page; ++i) {
        const QByteArrayView bytes = lines_->View(i);
        if (!wrap_) {
            // An unwrapped line is one row, first and last at once.
            rows.push_back({i, 0, bytes.size(), true});
            continue;
        }
        glyphs().rowStarts(bytes, wrapWidth(), starts);
        // Each row ends where the next begins. Starts 0, 80, 160 in a line of 200 bytes give [0,
        // 80), [80, 160) and [160, 200), and only the third is marked last.
        for (size_t k = 0; k < starts.size() && int(rows.size()) < page; ++k)
            rows.push_back({i, starts[k], k + 1 < starts.size() ? starts[k + 1] : bytes.size(),
                            k + 1 == starts.size()});
    }
    return rows;
}

void TTerminalView::linesChanged() {
    if (shownLine_ >= lines_->Count()) shownLine_ = -1; // cleared away
    const Position caret{lines_->CaretLine(), lines_->CaretColumn()};
    // Done before the hold is looked at, so that even a held view keeps no selection in lines that
    // may have been cleared.
    anchor_ = cursor_ = caret;
    selecting_ = false;
    // Only note that something changed; HoldFollowing(false) runs this method again to do the
    // rest.
    if (followHeld_) {
        heldChange_ = true;
        return;
    }
    // The range has to take in the new lines before ensureVisible scrolls to the caret.
    updateScrollBars();
    if (lines_->Count() && !holding()) ensureVisible(caret);
    viewport()->update();
}

void TTerminalView::scrollRangeNow() {
    // A held view's scroll bars end where its lines did; what the user asks
    // to see may be in the lines written since.
    if (heldChange_) updateScrollBars();
}

bool TTerminalView::HoldFollowing(bool hold) {
    // Cleared before linesChanged is called below, which would otherwise take its held branch and
    // only set heldChange_ again.
    followHeld_ = hold;
    if (hold || !heldChange_) return false;
    heldChange_ = false;
    linesChanged();
    return true;
}

bool TTerminalView::holding() const {
    // A match or shown line counts only while its line exists, so clearing the model lets the view
    // follow again.
    return (findCurrent_.IsValid() && findCurrent_.line < lines_->Count()) ||
           (shownLine_ >= 0 && shownLine_ < lines_->Count());
}

void TTerminalView::ShowLine(qsizetype line) {
    if (line < 0 || line >= lines_->Count()) return;
    // The line may lie past the range a held view stopped at. heldChange_ stays set, so the
    // release still catches up.
    scrollRangeNow();
    shownLine_ = line;
    verticalScrollBar()->setValue(
        int(std::max<qsizetype>(0, line - VisibleLines() / (wrap_ ? 4 : 2))));
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void TTerminalView::SetFind(const TFindPattern& pattern, TFindMatch current) {
    // Only stores and repaints; scrolling to the match is left to ShowMatch.
    findPattern_ = pattern;
    findCurrent_ = current;
    viewport()->update();
}

void TTerminalView::ShowMatch(const TFindMatch& match) {
    if (!match.IsValid() || match.line >= lines_->Count()) return;
    scrollRangeNow();
    QScrollBar* v = verticalScrollBar();
    const int page = VisibleLines();
    // A match already within the page causes no jump, so stepping through near matches keeps the
    // picture still.
    if (match.line < v->value() || match.line >= v->value() + page)
        v->setValue(int(std::max<qsizetype>(0, match.line - page / (wrap_ ? 4 : 2))));
    // The end first, then the start: when a match is wider than the view, the start is what stays
    // in sight.
    ensureVisible({match.line, match.column + match.length});
    ensureVisible({match.line, match.column});
}

void TTerminalView::ensureVisible(Position at) {
    QScrollBar* v = verticalScrollBar();
    const int page = VisibleLines();
    if (wrap_) {
        // The row that holds the column, and the rows above it down to the top.
        if (at.line < v->value()) {
            v->setValue(int(at.line));
            return;
        }
        // Rows needed from the start of this line down to the one with the column.
        qsizetype rows = rowOfColumn(at.line, at.column) + 1;
        qsizetype top = at.line;
        while (top > v->value() && rows + rowsOf(top - 1) <= page)
            rows += rowsOf(--top);
        if (top > v->value()) v->setValue(int(top));
        return;
    }
    if (at.line < v->value())
        v->setValue(int(at.line));
    else if (at.line >= v->value() + page)
        v->setValue(int(at.line - page + 1));
    QScrollBar* h = horizontalScrollBar();
    const int x = int(xOfColumn(at.line, at.column));
    const int width = viewport()->width() - 2 * Margin;
    if (x < h->value())
        h->setValue(x);
    else if (x > h->value() + width)
        h->setValue(x - width + fontMetrics().averageCharWidth());
}

void TTerminalView::ScrollLines(int count) {
    // A request made while the view holds still is dropped, not kept for later.
    if (holding() || followHeld_) return;
    verticalScrollBar()->setValue(verticalScrollBar()->value() + count);
}

qreal TTerminalView::xOfColumn(qsizetype line, qsizetype column) const {
    if (line < 0 || line >= lines_->Count()) return 0;
    return glyphs().xOfColumn(lines_->View(line), column);
}

TTerminalView::Position TTerminalView::positionAt(const QPoint& point) const {
    const qsizetype count = lines_->Count();
    if (count == 0) return {};
    if (wrap_) {
        // A point above the viewport means the line before the top one, so dragging there scrolls
        // up through ensureVisible.
        if (point.y() < 0) return {std::max(0, TopLine() - 1), 0};
        const std::vector<Row> rows = rowsInSight();
        const size_t k = size_t(std::max(0, point.y() - Margin) / lineHeight());
        if (k >= rows.size()) return {count - 1, lines_->Length(count - 1)};
        const Row& row = rows[k];
        const QByteArrayView bytes = lines_->View(row.line);
        // Measured from the row's own first column: the third column of row [80, 160) is 80 + 3 =
        // 83.
        const QByteArrayView part = bytes.sliced(row.from, row.to - row.from);
        const qsizetype column = row.from + glyphs().columnAt(part, point.x() - Margin);
        // The end of a row that goes on below is the start of the next one.
        return {row.line, row.last ? column : std::min(column, row.to - 1)};
    }
    // With lines of 16, y = 34 gives 32 / 16 = 2, the second line below the top one. Points inside
    // the upper margin count as the first line.
    qsizetype line = TopLine() + std::max(0, point.y() - Margin) / lineHeight();
    if (point.y() < 0) line = TopLine() - 1;
    line = std::clamp<qsizetype>(line, 0, count - 1);
    // From viewport to line coordinates: what is scrolled off to the left is added back.
    const int x = point.x() - Margin + horizontalScrollBar()->value();
    return {line, glyphs().columnAt(lines_->View(line), x)};
}

void TTerminalView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int height = lineHeight();
    const QPalette& pal = viewport()->palette();
    const std::vector<Row> rows = rowsInSight();
    qsizetype cursorRow = -1;
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& row = rows[k];
        paintRow(painter, row, Margin + int(k) * height);
        // A column on a row boundary belongs to the row that starts there: with rows [0, 80) and
        // [80, 160), column 80 puts the caret in the second. Only the line's last row also takes
        // its end column.
        if (row.line == cursor_.line && cursor_.column >= row.from &&
            (cursor_.column < row.to || row.last))
            cursorRow = qsizetype(k);
    }
    // Drawn after every row's fills, so that no background can cover text.
    glyphs().draw(painter, runs_, pal.color(QPalette::Text), ControlColour);
    if (hasFocus() && cursorRow >= 0) {
        const Row& row = rows[size_t(cursorRow)];
        const QByteArrayView bytes = lines_->View(row.line);
        // Wrapped, the line is shifted left by the width of its earlier rows, so this row starts
        // at the margin; paintRow uses the same shift.
        const qreal left = wrap_ ? Margin - glyphs().xOfColumn(bytes, row.from)
                                 : Margin - horizontalScrollBar()->value();
        const qreal x = left + glyphs().xOfColumn(bytes, cursor_.column);
        painter.fillRect(QRectF(x, Margin + int(cursorRow) * height, 1, height),
                         pal.color(QPalette::Text));
    }
}

// Fills go from weakest to strongest, each over the one before: run backgrounds, the shown line,
// matches, the selection. The text is only laid out into runs_ here, and paintEvent draws it.
void TTerminalView::paintRow(QPainter& painter, const Row& row, int top) {
    const TerminalGlyphs& g = glyphs();
    const int height = lineHeight();
    const QPalette& pal = viewport()->palette();
    const QByteArrayView bytes = lines_->View(row.line);
    const TLineRuns styles = lines_->Runs(row.line);
    // What of the line is in sight, in the line's own coordinates.
    qreal left = Margin - horizontalScrollBar()->value();
    // Scrolled by 100 in a viewport of 800, left is -98 and the part in sight runs from 98 to 898.
    qreal from = -left;
    qreal to = viewport()->width() - left;
    if (wrap_) {
        from = g.xOfColumn(bytes, row.from);
        to = g.xOfColumn(bytes, row.to);
        left = Margin - from;
        // Marks of what goes on in another row stay out of this one.
        painter.setClipRect(QRect(0, top, viewport()->width(), height));
    }
    if (!styles.empty()) {
        const TerminalPalette palette(pal.color(QPalette::Text), pal.color(QPalette::Base));
        for (qsizetype r = 0; r < styles.size(); ++r) {
            const std::optional<QRgb> bg = palette.Background(styles[r].attr);
            if (!bg) continue;
            // A run stores only where it starts; it lasts until the next run, or to the line's end
            // for the last one.
            const qsizetype end = r + 1 < styles.size() ? styles[r + 1].column : bytes.size();
            // Cut to the part in sight; a run wholly outside ends up with x2 <= x1 and is skipped.
            const qreal x1 = std::max(from, g.xOfColumn(bytes, styles[r].column));
            const qreal x2 = std::min(to, g.xOfColumn(bytes, end));
            if (x2 > x1) painter.fillRect(QRectF(left + x1, top, x2 - x1, height), QColor(*bg));
        }
    }
    if (row.line == shownLine_)
        painter.fillRect(QRect(0, top, viewport()->width(), height), ShownLineColour);
    markMatches(painter, row.line, bytes, left, top);
    // The cursor may lie before the anchor after a drag upwards. Positions compare by line, then
    // column, so min and max put them in text order.
    const Position selFrom = std::min(anchor_, cursor_);
    const Position selTo = std::max(anchor_, cursor_);
    if (HasSelection() && row.line >= selFrom.line && row.line <= selTo.line) {
        const qsizetype a = row.line == selFrom.line ? selFrom.column : 0;
        const qsizetype b =
            row.line == selTo.line ? selTo.column : bytes.size() + 1; // a selected line end shows
        const qreal x1 = left + g.xOfColumn(bytes, a);
        // The extra half character shows a selected line end even on an empty line.
        const qreal x2 = left + g.xOfColumn(bytes, b) +
                         (b > bytes.size() ? fontMetrics().averageCharWidth() / 2 : 0);
        painter.fillRect(QRectF(x1, top, x2 - x1, height), pal.color(QPalette::Highlight));
    }
    // The clip is this row's alone; left on, it would cut off the text paintEvent draws later.
    if (wrap_) painter.setClipping(false);
    // The origin is the baseline, hence the ascent below the row's top.
    const QPointF origin(left, top + fontMetrics().ascent());
    if (styles.empty())
        g.layOut(bytes, origin, from, to, runs_);
    else
        g.layOut(bytes, styles,
                 TerminalPalette(pal.color(QPalette::Text), pal.color(QPalette::Base)), origin,
                 from, to, runs_);
}

void TTerminalView::markMatches(QPainter& painter, qsizetype line, QByteArrayView bytes, qreal left,
                                int top) const {
    const qsizetype size = findPattern_.Size();
    auto mark = [&](qsizetype at, const QColor& colour) {
        const qreal x1 = left + glyphs().xOfColumn(bytes, at);
        const qreal x2 = left + glyphs().xOfColumn(bytes, at + size);
        painter.fillRect(QRectF(x1, top, x2 - x1, lineHeight()), colour);
    };
    // The search goes on behind each match, so these marks never overlap: "aa" in "aaaa" is marked
    // at 0 and 2.
    for (qsizetype at = findPattern_.IndexIn(bytes); at >= 0;
         at = findPattern_.IndexIn(bytes, at + size))
        mark(at, MatchColour);
    // Drawn on its own: it may overlap a match marked before it.
    const qsizetype current = findCurrent_.column;
    // Searching from the stored column checks that the match is still there, as the line's text
    // may have changed since it was found.
    if (line == findCurrent_.line && findPattern_.IndexIn(bytes, current) == current)
        mark(current, CurrentMatchColour);
}

void TTerminalView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The page and both ranges depend on the viewport's size, and wrapped rows on its width too.
    updateScrollBars();
}

void TTerminalView::mousePressEvent(QMouseEvent* event) {
    // Before the button test, so a right click ends the hold of ShowLine as well.
    shownLine_ = -1; // the user takes over
    if (event->button() != Qt::LeftButton) return;
    const Position at = positionAt(event->position().toPoint());
    cursor_ = at;
    // With Shift the anchor stays and the selection stretches to the new point.
    if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = at;
    selecting_ = true;
    viewport()->update();
}

void TTerminalView::mouseMoveEvent(QMouseEvent* event) {
    // linesChanged clears selecting_, so text that arrives ends a drag until the next press. The
    // button test ends it after a release, which has no handler here.
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    cursor_ = positionAt(event->position().toPoint());
    // Keeps the moving end in sight, so dragging past an edge scrolls.
    ensureVisible(cursor_);
    viewport()->update();
}

void TTerminalView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click selects the whole line.
    const Position at = positionAt(event->position().toPoint());
    // An empty model has no line whose length could be asked for.
    if (lines_->Count()) SetSelection(at.line, 0, at.line, lines_->Length(at.line));
}

bool TTerminalView::event(QEvent* event) {
    // Offered before QWidget takes Tab for the focus chain and before a
    // menu's shortcut fires.
    if (keyHandler_ &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool probe = event->type() == QEvent::ShortcutOverride;
        // Accepting the ShortcutOverride makes Qt send the key on as a plain KeyPress instead of
        // firing the shortcut; the handler then gets it a second time with probe false and acts on
        // it.
        if (keyHandler_(*key, probe)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TTerminalView::keyPressEvent(QKeyEvent* event) {
    // Any key that gets here ends the hold of ShowLine; a current find match keeps holding.
    if (shownLine_ >= 0) {
        shownLine_ = -1;
        viewport()->update();
    }
    if (event->matches(QKeySequence::Copy)) return CopyToClipboard();
    if (event->matches(QKeySequence::SelectAll)) return SelectAll();
    QScrollBar* v = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up:
        // The step is one line and the page VisibleLines(), both set in updateScrollBars; the
        // slider stops at the ends of its range.
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        v->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        v->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        // Home alone goes only to the left edge; with Ctrl it goes to the first line too.
        if (event->modifiers() & Qt::ControlModifier) v->setValue(0);
        horizontalScrollBar()->setValue(0);
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) v->setValue(v->maximum());
        break;
    case Qt::Key_Left:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    default:
        // Other keys take the base class's way, which also decides whether the event counts as
        // accepted.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TTerminalView::contextMenuEvent(QContextMenuEvent* event) {
    if (popup_) popup_->popup(event->globalPos());
}

void TTerminalView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The caret is painted only with focus, so gaining or losing it needs a repaint.
    viewport()->update();
}

void TTerminalView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

QByteArray TTerminalView::SelectedText() const {
    if (!HasSelection()) return {};
    const Position from = std::min(anchor_, cursor_);
    const Position to = std::max(anchor_, cursor_);
    QByteArray text;
    for (qsizetype i = from.line; i <= to.line && i < lines_->Count(); ++i) {
        const QByteArrayView bytes = lines_->View(i);
        // Columns are cut to the line's length, since sliced must not reach past the bytes.
        const qsizetype a = i == from.line ? std::min(from.column, bytes.size()) : 0;
        const qsizetype b = i == to.line ? std::min(to.column, bytes.size()) : bytes.size();
        text += bytes.sliced(a, b - a);
        if (i != to.line) text += '\n';
    }
    return text;
}

void TTerminalView::CopyToClipboard() const {
    // Latin-1 turns each byte into the character of the same code, so none is merged or rejected.
    // Without a selection the clipboard keeps what it had.
    if (HasSelection()) QApplication::clipboard()->setText(QString::fromLatin1(SelectedText()));
}

void TTerminalView::SelectAll() {
    if (!lines_->Count()) return;
    // The cursor ends up behind the last character, but the view does not scroll there.
    SetSelection(0, 0, lines_->Count() - 1, lines_->Length(lines_->Count() - 1));
}

void TTerminalView::SetSelection(qsizetype fromLine, qsizetype fromColumn, qsizetype toLine,
                                 qsizetype toColumn) {
    // Positions are taken as given, without a check against the model. Equal ones leave no
    // selection, only a moved caret.
    anchor_ = {fromLine, fromColumn};
    cursor_ = {toLine, toColumn};
    viewport()->update();
}
