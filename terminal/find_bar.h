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

#include "terminal/terminal_find.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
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

    QLineEdit* FindEdit = nullptr;
    QCheckBox* MatchCaseBox = nullptr;
    QPushButton* NextButton = nullptr;
    QPushButton* PreviousButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QLabel* FindStatus = nullptr; // "Not found", or that the search went round

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFindPattern pattern() const;
    // From the current match (at it, or just past it), else from the top line in sight.
    void searchForward(qsizetype skip);
    void present(const TFindResult& result, bool forward);
    void linesChanged();

    TTerminalView* view_;
    TFindMatch current_;
};
