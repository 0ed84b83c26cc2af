/*
 * Lays out and paints a status bar row in which side fields shrink in steps while the panels keep
 * their widths. The bar puts its labels into one child widget, whose layout sorts them into panels
 * and fields at each pass and skips hidden ones. A field reports the widths of an ellipsis, its
 * brief text and its whole text, and the layout divides the spare room by them. When painting, the
 * field picks its text from the width it was given, so nothing has to tell it which step it
 * reached.
 */
#include "platform/widgets/status_bar.h"

#include <QLayout>
#include <QPainter>
#include <algorithm>
#include <functional>
#include <numeric>

namespace {

void sunken(QLabel* field, int margin) {
    field->setFrameShape(QFrame::Panel);
    field->setFrameShadow(QFrame::Sunken);
    field->setContentsMargins(margin, 0, margin, 0);
}

// The panels and then the fields, edge to edge as designed (a gap between
// them would push the last panel out of the window at its default width).
// Every panel but the last has its width. The fields share the room that
// leaves beside the last panel's text: each gets an ellipsis, then its brief
// text, then its whole text, the smallest step first, as far as the room
// goes. The last panel takes what is left.
class StatusRow : public QLayout {
public:
    explicit StatusRow(QWidget* parent) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(0);
    }
    // The layout owns its items but not their widgets, which the row widget deletes as its
    // children. takeAt returns null once the list is empty, and that ends the loop.
    ~StatusRow() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // value() gives null past the end, which is how a walk over a Qt layout learns to stop.
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }

    QSize sizeHint() const override {
        return across([](const QLayoutItem* item) { return item->sizeHint(); });
    }
    // Counts the fields at their ellipsis width and the last panel at its text, or at 0 when it
    // has none.
    QSize minimumSize() const override {
        const Shown s = shown();
        int width = panelsWidth(s) + lastNeeds(s);
        for (const TSideField* field : s.fields)
            width += field->minimumSizeHint().width();
        return {width,
                across([](const QLayoutItem* item) { return item->minimumSize(); }).height()};
    }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const Shown s = shown();
        const int fixed = panelsWidth(s);
        const QList<int> fields = shareOut(s.fields, rect.width() - fixed - lastNeeds(s));
        // In a row narrower than the minimum the remainder falls below the last panel's text. The
        // panel keeps its text width then, and the fields run past the right edge.
        const int last = std::max(
            lastNeeds(s), rect.width() - fixed - std::accumulate(fields.begin(), fields.end(), 0));
        int x = rect.x();
        auto place = [&](QWidget* widget, int width) {
            widget->setGeometry(x, rect.y(), width, rect.height());
            x += width;
        };
        for (qsizetype i = 0; i + 1 < s.panels.size(); ++i)
            place(s.panels[i], s.panels[i]->minimumWidth());
        if (!s.panels.isEmpty()) place(s.panels.last(), last);
        for (qsizetype i = 0; i < s.fields.size(); ++i)
            place(s.fields[i], fields[i]);
    }

private:
    struct Shown {
        QList<QLabel*> panels;
        QList<TSideField*> fields;
    };
    Shown shown() const {
        Shown s;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue; // a hidden field
            // TSideField declares no Q_OBJECT, so qobject_cast cannot single it out. It is tested
            // before the plain label because it is a QLabel too.
            auto* label = qobject_cast<QLabel*>(item->widget());
            if (auto* field = dynamic_cast<TSideField*>(label))
                s.fields << field;
            else if (label)
                s.panels << label;
        }
        return s;
    }
    static int panelsWidth(const Shown& s) {
        int width = 0;
        for (qsizetype i = 0; i + 1 < s.panels.size(); ++i)
            width += s.panels[i]->minimumWidth(); // fixed: its width
        return width;
    }
    static int lastNeeds(const Shown& s) {
        if (s.panels.isEmpty() || s.panels.last()->text().isEmpty()) return 0;
        return s.panels.last()->minimumSizeHint().width();
    }
    // Example: room 200, ellipses 20 and 20, brief texts 40 and 60, whole texts 150 and 90. The
    // first pass gives 40 and 60 and leaves 100. In the second the field needing 30 goes first and
    // reaches 90, and the other gets the last 70 and ends at 110.
    static QList<int> shareOut(const QList<TSideField*>& fields, int room) {
        QList<int> widths;
        for (const TSideField* field : fields)
            widths << field->minimumSizeHint().width();
        int left = room - std::accumulate(widths.begin(), widths.end(), 0);
        auto raise = [&](auto target) {
            QList<qsizetype> order(fields.size());
            std::iota(order.begin(), order.end(), 0);
            std::ranges::sort(order, {},
                              [&](qsizetype i) { return target(fields[i]) - widths[i]; });
            for (qsizetype i : order) {
                // max(left, 0) keeps the upper bound from dropping below the lower one when even
                // the ellipses do not fit. A target narrower than the present width adds nothing.
                const int step = std::clamp(target(fields[i]) - widths[i], 0, std::max(left, 0));
                widths[i] += step;
                left -= step;
            }
        };
        raise([](const TSideField* f) { return f->BriefWidth(); });
        raise([](const TSideField* f) { return f->sizeHint().width(); });
        return widths;
    }
    QSize across(const std::function<QSize(const QLayoutItem*)>& size) const {
        QSize total(0, 0);
        for (const QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize one = size(item);
            total = {total.width() + one.width(), std::max(total.height(), one.height())};
        }
        return total;
    }

    QList<QLayoutItem*> items_;
};

} // namespace

TSideField::TSideField(QWidget* parent) : QLabel(parent) {
    sunken(this, 1);
}

// Each width hint adds this to its text. ShownText measures against contentsRect, so a hint
// without the frame and margins would cut a text given exactly its own width.
int TSideField::frameAround() const {
    const QMargins margins = contentsMargins();
    return 2 * frameWidth() + margins.left() + margins.right();
}

void TSideField::SetTexts(const QString& whole, const QString& brief) {
    const QString shorter = brief.isEmpty() ? whole : brief;
    if (whole == text() && shorter == brief_) return; // refreshed often, seldom changed
    brief_ = shorter;
    setText(whole);
    // Needed besides setText, because a new brief text can change BriefWidth while the whole text
    // stays the same.
    updateGeometry();
}

QString TSideField::ShownText() const {
    const QFontMetrics metrics = fontMetrics();
    const int room = contentsRect().width();
    if (metrics.horizontalAdvance(text()) <= room) return text();
    return metrics.elidedText(brief_, Qt::ElideRight, room);
}

QSize TSideField::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + frameAround(), QLabel::sizeHint().height()};
}

QSize TSideField::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QChar(0x2026)) + frameAround(),
            QLabel::minimumSizeHint().height()};
}

int TSideField::BriefWidth() const {
    return fontMetrics().horizontalAdvance(brief_) + frameAround();
}

// Paints the text itself, since QLabel would draw the whole text whatever the width.
void TSideField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, ShownText());
}

TStatusBar::TStatusBar(const QList<int>& widths, QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(true);
    row_ = new QWidget(this);
    // Constructed with row_ as its parent, the layout installs itself there, and AddSideField
    // finds it again through layout().
    auto* row = new StatusRow(row_);
    for (int i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(row_);
        sunken(panel, 2);
        // The last entry of widths only adds a panel; its number is not applied, so the layout can
        // stretch or shrink that panel.
        if (i + 1 < widths.size()) panel->setFixedWidth(widths[i]);
        row->addWidget(panel);
        panels_.append(panel);
    }
    addWidget(row_, 1);
}

TSideField* TStatusBar::AddSideField(const QString& objectName) {
    auto* field = new TSideField(row_);
    field->setObjectName(objectName);
    // An explicit hide stays in force when the bar itself is shown, and a hidden field takes no
    // room in the row.
    field->setVisible(false);
    row_->layout()->addWidget(field);
    return field;
}

// index must lie in 0..PanelCount() - 1; it is not checked here.
QString TStatusBar::PanelText(int index) const {
    return panels_[index]->text();
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    if (panels_[index]->text() != text) panels_[index]->setText(text);
}
