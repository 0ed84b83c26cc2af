/*
 * Turns typing, key presses and button clicks into searches of the view's lines, and shows the
 * answer in the view and a status label. Searches go through begin(), which runs the first slice
 * at once; slice() then repeats on a timer until the search ends and present() takes its result.
 * They share current_, the match the next search starts from, and search_, which holds a value
 * just while a search is under way. linesChanged() keeps both in step with the lines.
 */
#include "terminal/view/find_bar.h"

#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

TFindBar::TFindBar(TTerminalView* view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("FindBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(6);
    row->addWidget(new QLabel(QStringLiteral("Find"), this));
    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    // QLineEdit stops at 32767 characters by default, which would cut a longer pasted text short.
    FindEdit->setMaxLength(INT_MAX);
    FindEdit->setFixedWidth(260);
    row->addWidget(FindEdit);
    auto button = [this, row](const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setFocusPolicy(Qt::NoFocus); // typing goes on in the find box
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    NextButton = button("Next");
    PreviousButton = button("Previous");
    MatchCaseBox = new QCheckBox(QStringLiteral("Match Case"), this);
    MatchCaseBox->setFocusPolicy(Qt::NoFocus);
    row->addWidget(MatchCaseBox);
    FindStatus = new QLabel(this);
    row->addWidget(FindStatus, 1);
    CloseButton = button("Close");
    setVisible(false);
    slicer_ = new QTimer(this);
    slicer_->setInterval(0); // as soon as the window's events are seen to
    connect(slicer_, &QTimer::timeout, this, &TFindBar::slice);

    FindEdit->installEventFilter(this);
    connect(FindEdit, &QLineEdit::textChanged, this, [this] { searchForward(0); });
    connect(MatchCaseBox, &QCheckBox::toggled, this, [this] { searchForward(0); });
    connect(NextButton, &QPushButton::clicked, this, &TFindBar::FindNext);
    connect(PreviousButton, &QPushButton::clicked, this, &TFindBar::FindPrevious);
    connect(CloseButton, &QPushButton::clicked, this, &TFindBar::Close);
    connect(view_->Lines(), &TTerminalLines::Changed, this, &TFindBar::linesChanged);
}

TFindPattern TFindBar::pattern() const {
    return TFindPattern(FindEdit->text().toLatin1(), MatchCaseBox->isChecked());
}

// The bar has to be visible before the search, since searchForward() returns at once while it is
// hidden.
void TFindBar::Open() {
    setVisible(true);
    FindEdit->setFocus();
    FindEdit->selectAll();
    searchForward(0);
}

// With the match forgotten, the next Open() searches from the top line in sight. The typed text
// stays in the box.
void TFindBar::Close() {
    cancel();
    setVisible(false);
    current_ = {};
    FindStatus->clear();
    view_->ClearFind();
}

void TFindBar::FindNext() {
    searchForward(1);
}

void TFindBar::FindPrevious() {
    searchBackward();
}

// A skip of 0 lets the current match be found again, so it can stay while the pattern grows. From
// a match at column 10, typing searches from column 10 and Next from column 11, so a match
// overlapping the first is not passed over.
void TFindBar::searchForward(qsizetype skip) {
    if (isHidden()) return;
    const bool fromCurrent = current_.IsValid();
    skip_ = skip;
    begin(TFindSearch(pattern(), TFindDirection::Forward,
                      fromCurrent ? current_.line : view_->TopLine(),
                      fromCurrent ? current_.column + skip : 0));
}

void TFindBar::searchBackward() {
    const bool fromCurrent = current_.IsValid();
    begin(TFindSearch(pattern(), TFindDirection::Backward,
                      fromCurrent ? current_.line : view_->TopLine(),
                      fromCurrent ? current_.column : 0));
}

// clears_ is noted before the first slice, so that linesChanged() can tell lines cleared during
// the search from lines merely added.
void TFindBar::begin(TFindSearch search) {
    if (search_ && search_->SameAs(search)) return; // it goes on
    search_ = std::move(search);
    clears_ = view_->Lines()->Clears();
    slice(); // the first slice at once: most searches end in it
}

void TFindBar::slice() {
    if (!search_) {
        slicer_->stop();
        return;
    }
    if (!search_->Run(*view_->Lines(), QDeadlineTimer(SliceMs))) {
        FindStatus->setText(QStringLiteral("Searching"));
        slicer_->start();
        return;
    }
    // search_ is emptied before present() runs, so Searching() is already false when the view gets
    // the result.
    const TFindSearch done = *std::exchange(search_, std::nullopt);
    slicer_->stop();
    present(done.Result(), done.Direction() == TFindDirection::Forward);
}

void TFindBar::cancel() {
    search_.reset();
    slicer_->stop();
}

void TFindBar::present(const TFindResult& result, bool forward) {
    const TFindPattern searched = pattern();
    current_ = result.match;
    view_->SetFind(searched, current_);
    view_->ShowMatch(current_);
    if (searched.IsEmpty() || (current_.IsValid() && !result.wrapped))
        FindStatus->clear();
    else if (!current_.IsValid())
        FindStatus->setText(QStringLiteral("Not found"));
    else
        FindStatus->setText(forward ? QStringLiteral("Continued from the top")
                                    : QStringLiteral("Continued from the bottom"));
}

void TFindBar::linesChanged() {
    const bool cleared = search_ && view_->Lines()->Clears() != clears_;
    // Cleared lines take the current match with them; the view then follows
    // output again.
    if (current_.IsValid()) {
        const TTerminalLines& lines = *view_->Lines();
        const TFindPattern searched = pattern();
        // The match stands only if the pattern is still found at exactly its column. The count is
        // tested first, so View() is not asked for a line that is gone.
        if (current_.line >= lines.Count() ||
            searched.IndexIn(lines.View(current_.line), current_.column) != current_.column) {
            current_ = {};
            view_->SetFind(searched, current_);
        }
    }
    // A search under way through lines since cleared starts again, from the
    // top of what is there now.
    if (cleared) {
        // The direction is read before cancel() empties search_. Without the cancel(), begin()
        // could take the new search for the one already running and not restart it.
        const bool forward = search_->Direction() == TFindDirection::Forward;
        cancel();
        if (forward)
            searchForward(skip_);
        else
            searchBackward();
    }
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FindEdit || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (key->modifiers() & Qt::ShiftModifier)
            FindPrevious();
        else
            FindNext();
        // Returning true keeps the key from reaching the line edit.
        return true;
    case Qt::Key_Escape:
        Close();
        return true;
    default:
        return false;
    }
}
