/*
 * Shows a list of highlight rules as an editable table and turns the table back into rules. The
 * table is the only store: setRow writes a rule into a row's cells, and rule reads it back, so
 * adding, moving, checking and returning rules all go through that pair. The row order is the rule
 * order. OK runs accept, which refuses to close while a ticked rule has an error; the caller then
 * takes the result from Rules.
 */
#include "terminal/window/highlights_dialog.h"

#include "platform/base/code_page.h"
#include "platform/base/dialogs.h"
#include "terminal/view/terminal_palette.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The colour number itself sits under this role. The cell's text and shading are for show and are
// never read back.
constexpr int ColourRole = Qt::UserRole;

// The flags leave out editing, so a double-click opens no text editor in the cell. The item has no
// owner until setItem hands it to the table.
QTableWidgetItem* tick(bool on) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

// A cell without an item counts as unticked.
bool ticked(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item && item->checkState() == Qt::Checked;
}

} // namespace

THighlightsDialog::THighlightsDialog(const QList<THighlightRule>& rules, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Highlights"));
    resize(720, 320);
    auto* column = new QVBoxLayout(this);
    // Columns closes the enum, so its value is the number of columns; the labels below must keep
    // the enum's order.
    Table = new QTableWidget(0, Columns, this);
    Table->setHorizontalHeaderLabels(
        {"On", "Pattern", "Regular expression", "Match case", "Whole line", "Text", "Background"});
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the call above, which sets the mode of every section and would undo the
    // stretch.
    Table->horizontalHeader()->setSectionResizeMode(Pattern, QHeaderView::Stretch);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->verticalHeader()->setVisible(false);
    column->addWidget(Table, 1);
    // A colour cell offers a colour or none.
    connect(Table, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
        if (col == Text || col == Background) chooseColour(row, col);
    });

    auto* row = new QHBoxLayout;
    AddButton = new QPushButton(QStringLiteral("Add"), this);
    RemoveButton = new QPushButton(QStringLiteral("Remove"), this);
    UpButton = new QPushButton(QStringLiteral("Up"), this);
    DownButton = new QPushButton(QStringLiteral("Down"), this);
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    OkButton->setDefault(true);
    for (QPushButton* b : {AddButton, RemoveButton, UpButton, DownButton})
        row->addWidget(b);
    row->addStretch(1);
    row->addWidget(OkButton);
    row->addWidget(CancelButton);
    column->addLayout(row);

    connect(AddButton, &QPushButton::clicked, this, [this] {
        THighlightRule r;
        r.enabled = true;
        r.bg = TColour::Rgb(255, 220, 90);
        const int at = Table->rowCount();
        Table->insertRow(at);
        // Fills all the cells at once, since rule reads both colour cells without testing that
        // they exist.
        setRow(at, r);
        Table->setCurrentCell(at, Pattern); // typing goes into the pattern
    });
    connect(RemoveButton, &QPushButton::clicked, this, [this] {
        // With no current cell the row is -1 and nothing is removed.
        if (Table->currentRow() >= 0) Table->removeRow(Table->currentRow());
    });
    connect(UpButton, &QPushButton::clicked, this, [this] { moveRow(-1); });
    connect(DownButton, &QPushButton::clicked, this, [this] { moveRow(1); });
    // accept is virtual, so this connection reaches the override below with its check of the
    // rules.
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    SetRules(rules);
}

void THighlightsDialog::SetRules(const QList<THighlightRule>& rules) {
    // Surplus rows are dropped here; in the rows that stay, setRow replaces each cell, so nothing
    // of the old rules remains.
    Table->setRowCount(int(rules.size()));
    for (int i = 0; i < rules.size(); ++i)
        setRow(i, rules[i]);
}

QList<THighlightRule> THighlightsDialog::Rules() const {
    QList<THighlightRule> rules;
    for (int i = 0; i < Table->rowCount(); ++i)
        rules.append(rule(i));
    return rules;
}

void THighlightsDialog::setRow(int row, const THighlightRule& r) {
    Table->setItem(row, On, tick(r.enabled));
    Table->setItem(row, Pattern, new QTableWidgetItem(AnsiToText(r.pattern)));
    Table->setItem(row, Regex, tick(r.regex));
    Table->setItem(row, Case, tick(r.matchCase));
    Table->setItem(row, WholeLine, tick(r.wholeLine));
    setColour(row, Text, r.fg);
    setColour(row, Background, r.bg);
}

// Needs a row that setRow has filled. Ticks and pattern tolerate a missing cell, the two colour
// cells do not.
THighlightRule THighlightsDialog::rule(int row) const {
    THighlightRule r;
    r.enabled = ticked(Table, row, On);
    if (const QTableWidgetItem* p = Table->item(row, Pattern)) r.pattern = TextToAnsi(p->text());
    r.regex = ticked(Table, row, Regex);
    r.matchCase = ticked(Table, row, Case);
    r.wholeLine = ticked(Table, row, WholeLine);
    r.fg = Table->item(row, Text)->data(ColourRole).toUInt();
    r.bg = Table->item(row, Background)->data(ColourRole).toUInt();
    return r;
}

// Replaces the whole item, so no shading of an earlier colour is left when the cell goes back to
// "none".
void THighlightsDialog::setColour(int row, int column, uint32_t colour) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(ColourRole, colour);
    if (colour == TColour::Default) {
        item->setText(QStringLiteral("none"));
    } else {
        const QColor c = TerminalPalette::Colour(colour, Qt::black);
        item->setText(c.name().toUpper());
        item->setBackground(c);
        // Keeps the text readable on its own colour: the yellow of a new rule (255, 220, 90) has a
        // lightness of about 172 and gets black text, a pure dark blue (0, 0, 128) has 64 and gets
        // white.
        item->setForeground(c.lightness() < 128 ? Qt::white : Qt::black);
    }
    item->setToolTip(QStringLiteral("Double-click to choose a colour, or none"));
    Table->setItem(row, column, item);
}

void THighlightsDialog::chooseColour(int row, int column) {
    QMenu menu(this);
    QAction* choose = menu.addAction(QStringLiteral("Choose..."));
    QAction* none = menu.addAction(QStringLiteral("None (the text's own)"));
    const QAction* chosen = menu.exec(QCursor::pos());
    if (chosen == none) return setColour(row, column, TColour::Default);
    // Closing the menu without a choice gives null, which ends here and leaves the cell as it was.
    if (chosen != choose) return;
    const uint32_t now = Table->item(row, column)->data(ColourRole).toUInt();
    const QColor c = QColorDialog::getColor(TerminalPalette::Colour(now, Qt::white), this);
    // A cancelled colour dialog returns an invalid colour, and the old one stays.
    if (c.isValid()) setColour(row, column, TColour::Rgb(c.red(), c.green(), c.blue()));
}

void THighlightsDialog::moveRow(int by) {
    const int from = Table->currentRow();
    const int to = from + by;
    // Row 0 moved up gives -1 and the last row moved down gives the row count; both stay put.
    // Without a current row, from is -1 and moving down would give 0, so from needs its own test.
    if (from < 0 || to < 0 || to >= Table->rowCount()) return;
    // Both rules are copied out before either row is written, because setRow destroys the items
    // they are read from.
    const THighlightRule a = rule(from), b = rule(to);
    setRow(from, b);
    setRow(to, a);
    // The current cell follows the moved rule, so pressing the button again moves the same rule
    // on.
    Table->setCurrentCell(to, Table->currentColumn());
}

void THighlightsDialog::accept() {
    for (int i = 0; i < Table->rowCount(); ++i) {
        const THighlightRule r = rule(i);
        // A switched-off rule may stay broken, so an unfinished pattern can be kept for later.
        if (!r.enabled) continue;
        if (const QString error = HighlightRuleError(r); !error.isEmpty()) {
            MessageDlg(QStringLiteral("Rule %1: \"%2\" is not a regular expression: %3.")
                           .arg(i + 1)
                           .arg(AnsiToText(r.pattern), error),
                       mtError);
            Table->setCurrentCell(i, Pattern);
            // Returning without QDialog::accept keeps the dialog open, with the first failing
            // rule's pattern current.
            return;
        }
    }
    QDialog::accept();
}
