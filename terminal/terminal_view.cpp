/*
 * Shows the line store's bytes in a scroll area, one column per byte, and turns mouse and keyboard
 * input into scrolling and selection. Every change in the store comes in through linesChanged,
 * which collapses the selection to the store's caret, resizes the scroll ranges and follows the
 * caret unless a find match or a shown line holds the view. Painting, hit testing and scrolling
 * measure with the same cached glyph table, so they agree on where a column lies. Scroll bar
 * values serve as the view's origin: whole lines vertically, pixels horizontally.
 */
#include "terminal/terminal_view.h"

#include "terminal/terminal_lines.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace {

constexpr int Margin = 2;
const QColor ControlColour(0, 128, 160);
const QColor MatchColour(255, 240, 90);
const QColor CurrentMatchColour(255, 150, 40);
const QColor ShownLineColour(200, 225, 255);

} // namespace

TTerminalView::TTerminalView(QWidget* parent)
    : QAbstractScrollArea(parent), lines_(new TTerminalLines(this)) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent draws only bands, glyphs and the caret, so it relies on this fill to erase the
    // previous picture.
    viewport()->setAutoFillBackground(true);
    QPalette p = viewport()->palette();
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
        // The old table must go first, since updateScrollBars measures with glyphs() and would
        // otherwise use the old font's widths.
        glyphs_.reset();
        updateScrollBars();
        viewport()->update();
    }
}

const TerminalGlyphs& TTerminalView::glyphs() const {
    // Built on first use after construction or a font change. A reference to the table must not be
    // kept across a font change.
    if (!glyphs_) glyphs_ = std::make_unique<TerminalGlyphs>(font(), viewport());
    return *glyphs_;
}

int TTerminalView::lineHeight() const {
    // At least 1, because VisibleLines and positionAt divide by it.
    return std::max(1, fontMetrics().lineSpacing());
}

// Counts whole lines only: a viewport 300 high with lines of 16 gives (300 - 4) / 16 = 18. The
// minimum of 1 keeps the page step usable in a tiny window.
int TTerminalView::VisibleLines() const {
    return std::max(1, (viewport()->height() - 2 * Margin) / lineHeight());
}

int TTerminalView::TopLine() const {
    return verticalScrollBar()->value();
}

void TTerminalView::updateScrollBars() {
    const qsizetype count = lines_->Count();
    const int page = VisibleLines();
    QScrollBar* v = verticalScrollBar();
    // The largest value puts the last line at the bottom of the page: 1000 lines with 18 visible
    // give 0 to 982. Scroll bars hold an int, so longer stores are capped at INT_MAX.
    v->setRange(0, int(std::min<qsizetype>(INT_MAX, std::max<qsizetype>(0, count - page))));
    v->setPageStep(page);
    v->setSingleStep(1);
    // An upper bound, the widest byte times the longest length, which saves measuring every line.
    // The bar may therefore reach past the end of the text in a proportional font.
    const qsizetype width =
        qsizetype(std::ceil(glyphs().widest() * qreal(lines_->MaxLength()))) + 2 * Margin;
    QScrollBar* h = horizontalScrollBar();
    h->setRange(
        0, int(std::min<qsizetype>(INT_MAX, std::max<qsizetype>(0, width - viewport()->width()))));
    h->setPageStep(viewport()->width());
    h->setSingleStep(fontMetrics().averageCharWidth());
}

void TTerminalView::linesChanged() {
    if (shownLine_ >= lines_->Count()) shownLine_ = -1; // cleared away
    const Position caret{lines_->CaretLine(), lines_->CaretColumn()};
    // Any change to the lines drops the selection and ends a drag, so neither end can point at
    // text that has been replaced or cleared.
    anchor_ = cursor_ = caret;
    selecting_ = false;
    updateScrollBars();
    // This has to follow updateScrollBars: a scroll bar clamps its value to its range, so a newly
    // added line could not be reached before the range has grown.
    if (lines_->Count() && !holding()) ensureVisible(caret);
    viewport()->update();
}

// True while the user is looking at a particular place, so arriving text must not scroll it away.
// A match or shown line past the end of the store does not count.
bool TTerminalView::holding() const {
    return (findCurrent_.IsValid() && findCurrent_.line < lines_->Count()) ||
           (shownLine_ >= 0 && shownLine_ < lines_->Count());
}

void TTerminalView::ShowLine(qsizetype line) {
    if (line < 0 || line >= lines_->Count()) return;
    shownLine_ = line;
    verticalScrollBar()->setValue(int(std::max<qsizetype>(0, line - VisibleLines() / 2)));
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

// Only records and repaints; scrolling to the match is left to ShowMatch. A valid current match
// also makes holding() true, which stops the view following new text.
void TTerminalView::SetFind(const TFindPattern& pattern, TFindMatch current) {
    findPattern_ = pattern;
    findCurrent_ = current;
    viewport()->update();
}

void TTerminalView::ShowMatch(const TFindMatch& match) {
    if (!match.IsValid() || match.line >= lines_->Count()) return;
    QScrollBar* v = verticalScrollBar();
    const int page = VisibleLines();
    // A match already on the page does not move the view vertically; one outside it is brought to
    // about the middle.
    if (match.line < v->value() || match.line >= v->value() + page)
        v->setValue(int(std::max<qsizetype>(0, match.line - page / 2)));
    // The end is brought into sight before the start, so when a match is wider than the viewport
    // its start is what stays visible.
    ensureVisible({match.line, match.column + match.length});
    ensureVisible({match.line, match.column});
}

void TTerminalView::ensureVisible(Position at) {
    QScrollBar* v = verticalScrollBar();
    const int page = VisibleLines();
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
    if (holding()) return;
    verticalScrollBar()->setValue(verticalScrollBar()->value() + count);
}

qreal TTerminalView::xOfColumn(qsizetype line, qsizetype column) const {
    if (line < 0 || line >= lines_->Count()) return 0;
    return glyphs().xOfColumn(lines_->View(line), column);
}

TTerminalView::Position TTerminalView::positionAt(const QPoint& point) const {
    const qsizetype count = lines_->Count();
    if (count == 0) return {};
    qsizetype line = TopLine() + std::max(0, point.y() - Margin) / lineHeight();
    // A drag above the viewport yields the line before the top one, so mouseMoveEvent's
    // ensureVisible scrolls up by a line per move. Below the viewport the division already gives
    // later lines.
    if (point.y() < 0) line = TopLine() - 1;
    line = std::clamp<qsizetype>(line, 0, count - 1);
    const int x = point.x() - Margin + horizontalScrollBar()->value();
    // columnAt picks the nearest column edge, so a click on the right half of a character lands
    // after it.
    return {line, glyphs().columnAt(lines_->View(line), x)};
}

void TTerminalView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const TerminalGlyphs& g = glyphs();
    const int height = lineHeight();
    const int ascent = fontMetrics().ascent();
    // Where column 0 falls in the viewport. Scrolled by 100, left is -98, and a viewport 600 wide
    // shows 98 to 698 of the line.
    const qreal left = Margin - horizontalScrollBar()->value();
    // What of a line is in sight, in the line's own coordinates.
    const qreal from = -left;
    const qreal to = viewport()->width() - left;
    const QPalette& pal = viewport()->palette();
    // A selection dragged backwards has cursor_ before anchor_, so the two are put in order first.
    const Position selFrom = std::min(anchor_, cursor_);
    const Position selTo = std::max(anchor_, cursor_);
    const qsizetype first = TopLine();
    // One line more than fits whole, for the partly visible one at the bottom.
    const qsizetype last = std::min<qsizetype>(lines_->Count(), first + VisibleLines() + 1);
    for (qsizetype i = first; i < last; ++i) {
        const int top = Margin + int(i - first) * height;
        const QByteArrayView bytes = lines_->View(i);
        if (i == shownLine_)
            painter.fillRect(QRect(0, top, viewport()->width(), height), ShownLineColour);
        markMatches(painter, i, bytes, left, top);
        if (HasSelection() && i >= selFrom.line && i <= selTo.line) {
            const qsizetype a = i == selFrom.line ? selFrom.column : 0;
            const qsizetype b =
                i == selTo.line ? selTo.column : bytes.size() + 1; // a selected line end shows
            // For a selected line end b is one past the length; xOfColumn clamps it, and the half
            // character added to x2 makes the line end visible, even on an empty line.
            const qreal x1 = left + g.xOfColumn(bytes, a);
            const qreal x2 = left + g.xOfColumn(bytes, b) +
                             (b > bytes.size() ? fontMetrics().averageCharWidth() / 2 : 0);
            painter.fillRect(QRectF(x1, top, x2 - x1, height), pal.color(QPalette::Highlight));
        }
        g.layOut(bytes, QPointF(left, top + ascent), from, to, runs_);
    }
    // The glyphs of all lines are drawn together after every background band, so no band covers
    // text. This also empties runs_ for the next paint.
    g.draw(painter, runs_, pal.color(QPalette::Text), ControlColour);
    if (hasFocus() && lines_->Count() && cursor_.line >= first && cursor_.line < last) {
        const qreal x = left + xOfColumn(cursor_.line, cursor_.column);
        const int top = Margin + int(cursor_.line - first) * height;
        painter.fillRect(QRectF(x, top, 1, height), pal.color(QPalette::Text));
    }
}

void TTerminalView::markMatches(QPainter& painter, qsizetype line, QByteArrayView bytes, qreal left,
                                int top) const {
    const qsizetype size = findPattern_.Size();
    auto mark = [&](qsizetype at, const QColor& colour) {
        const qreal x1 = left + glyphs().xOfColumn(bytes, at);
        const qreal x2 = left + glyphs().xOfColumn(bytes, at + size);
        painter.fillRect(QRectF(x1, top, x2 - x1, lineHeight()), colour);
    };
    // Stepping by the match's size marks matches that do not overlap: "aa" in "aaaa" is marked at
    // 0 and 2. An empty pattern finds nothing, so the loop ends at once.
    for (qsizetype at = findPattern_.IndexIn(bytes); at >= 0;
         at = findPattern_.IndexIn(bytes, at + size))
        mark(at, MatchColour);
    // Drawn on its own: it may overlap a match marked before it.
    const qsizetype current = findCurrent_.column;
    // The line may have been rewritten since the match was found, so the text is checked again at
    // that column before it is coloured.
    if (line == findCurrent_.line && findPattern_.IndexIn(bytes, current) == current)
        mark(current, CurrentMatchColour);
}

void TTerminalView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TTerminalView::mousePressEvent(QMouseEvent* event) {
    shownLine_ = -1; // the user takes over
    if (event->button() != Qt::LeftButton) return;
    const Position at = positionAt(event->position().toPoint());
    cursor_ = at;
    // With Shift the anchor stays, so the click extends the selection; without it both ends meet
    // and the selection is empty.
    if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = at;
    selecting_ = true;
    viewport()->update();
}

void TTerminalView::mouseMoveEvent(QMouseEvent* event) {
    // linesChanged clears selecting_, so text arriving during a drag ends it until the next press.
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    cursor_ = positionAt(event->position().toPoint());
    ensureVisible(cursor_);
    viewport()->update();
}

void TTerminalView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click selects the whole line.
    const Position at = positionAt(event->position().toPoint());
    // The check matters because positionAt returns a default position for an empty store, which
    // has no line to measure.
    if (lines_->Count()) SetSelection(at.line, 0, at.line, lines_->Length(at.line));
}

void TTerminalView::keyPressEvent(QKeyEvent* event) {
    // Any key press, even one not handled below, releases the shown line, so the view can follow
    // new text again.
    if (shownLine_ >= 0) {
        shownLine_ = -1;
        viewport()->update();
    }
    if (event->matches(QKeySequence::Copy)) return CopyToClipboard();
    if (event->matches(QKeySequence::SelectAll)) return SelectAll();
    QScrollBar* v = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up:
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
        // Keys not used here go to the base class and skip the accept() below.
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
    // The caret is painted only while the view has focus, so gaining or losing it needs a repaint.
    viewport()->update();
}

void TTerminalView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Joins the pieces with a single line feed and adds none after the last. With lines "abc" and
// "de", a selection from (0, 1) to (1, 1) gives "bc", a line feed and "d".
QByteArray TTerminalView::SelectedText() const {
    if (!HasSelection()) return {};
    const Position from = std::min(anchor_, cursor_);
    const Position to = std::max(anchor_, cursor_);
    QByteArray text;
    for (qsizetype i = from.line; i <= to.line && i < lines_->Count(); ++i) {
        const QByteArrayView bytes = lines_->View(i);
        // SetSelection stores columns unchecked, and sliced() needs bounds within the line, so
        // both are limited to its length.
        const qsizetype a = i == from.line ? std::min(from.column, bytes.size()) : 0;
        const qsizetype b = i == to.line ? std::min(to.column, bytes.size()) : bytes.size();
        text += bytes.sliced(a, b - a);
        if (i != to.line) text += '\n';
    }
    return text;
}

void TTerminalView::CopyToClipboard() const {
    // Latin-1 turns each byte into one character. With no selection the clipboard keeps its
    // content.
    if (HasSelection()) QApplication::clipboard()->setText(QString::fromLatin1(SelectedText()));
}

void TTerminalView::SelectAll() {
    if (!lines_->Count()) return;
    SetSelection(0, 0, lines_->Count() - 1, lines_->Length(lines_->Count() - 1));
}

// The ends may come in either order, as readers sort them. The view does not scroll to the new
// selection.
void TTerminalView::SetSelection(qsizetype fromLine, qsizetype fromColumn, qsizetype toLine,
                                 qsizetype toColumn) {
    anchor_ = {fromLine, fromColumn};
    cursor_ = {toLine, toColumn};
    viewport()->update();
}
