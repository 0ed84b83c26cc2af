#pragma once
// THighlightsDialog: View > Highlights... The rules in order, one a row: on
// or off, the pattern, whether it is a regular expression, whether case
// matters, whether it colours the whole line or the match only, the text
// and background colours (or none: the text's own). Rows are added,
// removed and moved up and down; OK keeps the list, unless a switched-on
// rule's regular expression is broken, which is said.

#include "terminal/core/highlight_rules.h"

#include <QDialog>
#include <QList>

class QPushButton;
class QTableWidget;

class THighlightsDialog : public QDialog {
    Q_OBJECT

public:
    THighlightsDialog(const QList<THighlightRule>& rules, QWidget* parent = nullptr);

    // The rules as the rows show them.
    QList<THighlightRule> Rules() const;
    void SetRules(const QList<THighlightRule>& rules);

    QTableWidget* Table = nullptr;
    QPushButton *AddButton = nullptr, *RemoveButton = nullptr, *UpButton = nullptr,
                *DownButton = nullptr, *OkButton = nullptr, *CancelButton = nullptr;

    void accept() override;

private:
    enum Column { On, Pattern, Regex, Case, WholeLine, Text, Background, Columns };

    void setRow(int row, const THighlightRule& rule);
    THighlightRule rule(int row) const;
    void setColour(int row, int column, uint32_t colour);
    void chooseColour(int row, int column);
    void moveRow(int by);
};
