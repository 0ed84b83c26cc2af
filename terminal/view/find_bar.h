#pragma once
// TFindBar: the find bar over the terminal view (Edit > Find, Ctrl+F).
//
// Typing marks every match in sight and moves to the first match from where
// the search stands (the current match, or the top line in sight). Enter
// and Shift+Enter, or Next and Previous, walk forward and back, round past
// either end; "Match Case" decides whether case matters; Escape or Close
// hide the bar. The search runs in the view's line model. While the bar
// shows a match the view stays at it as lines keep arriving; once the bar
// is closed the view follows new output again.
//
// A search runs in slices of SliceMs, the window's events between them, so
// a search through millions of lines never holds the window: what is typed
// meanwhile replaces it with a new search, and the bar says "Searching"
// until it has the answer. Enter again while the same search runs leaves it
// running.

#include "terminal/core/terminal_find.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TTerminalView;

class TFindBar : public QWidget {
    Q_OBJECT

public:
    // Hidden until Open.
    TFindBar(TTerminalView* view, QWidget* parent = nullptr);

    void Open(); // shows the bar with its text selected, and searches
    void Close();
    void FindNext();
    void FindPrevious();
    TFindMatch Current() const { return current_; }
    // A search is under way: its answer is still to come.
    bool Searching() const { return search_.has_value(); }

    // How long one slice of a search may run before the window's events
    // get their turn, in ms. Tests lower it.
    int SliceMs = 8;

    QLineEdit* FindEdit = nullptr;
    QCheckBox* MatchCaseBox = nullptr;
    QPushButton* NextButton = nullptr;
    QPushButton* PreviousButton = nullptr;
    QPushButton* CloseButton = nullptr;
    // "Not found", that the search went round, or "Searching" while it runs.
    QLabel* FindStatus = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFindPattern pattern() const;
    // From the current match (at it, or just past it), else from the top line in sight.
    void searchForward(qsizetype skip);
    // Searches from the current match, else from the top line in sight.
    void searchBackward();
    // Begins the search, unless the same one is running already.
    void begin(TFindSearch search);
    void slice(); // the next slice of the search under way
    void cancel();
    void present(const TFindResult& result, bool forward);
    void linesChanged();

    TTerminalView* view_;
    TFindMatch current_;
    std::optional<TFindSearch> search_; // under way
    qsizetype skip_ = 0;                // what a forward search under way skipped
    quint64 clears_ = 0;                // the lines' Clears() when it began
    QTimer* slicer_ = nullptr;
};
