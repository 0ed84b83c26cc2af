/*
 * Builds the send dialog and turns its fields into a TSendRequest. The path field's text is the
 * only store of the chosen files: Browse writes it through quoted(), and Request and Browse read
 * it back through SplitPaths, so those two must agree on the quoting. protocolChanged greys out
 * what the chosen protocol or an unticked prompt leaves unused. The Send and Cancel buttons just
 * close the dialog with a result; the caller then asks Request for the values.
 */
#include "terminal/window/send_file_dialog.h"

#include "platform/widgets/common_dialogs.h"
#include "transfer/transfer_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The range starts at 0 and so does the value, so both delays begin as no delay.
QSpinBox* spin(QWidget* parent, int max, const QString& suffix) {
    auto* s = new QSpinBox(parent);
    s->setRange(0, max);
    s->setSuffix(suffix);
    return s;
}

// A single path stands bare, as SplitPaths takes a text without a leading quote as one path,
// blanks and all. Two paths give "C:\a.txt" "C:\b.txt".
QString quoted(const QStringList& paths) {
    if (paths.size() == 1) return paths.front();
    QStringList q;
    for (const QString& p : paths)
        q << '"' + p + '"';
    return q.join(' ');
}

} // namespace

TSendFileDialog::TSendFileDialog(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Send File"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    column->addLayout(form);

    auto* pathRow = new QHBoxLayout;
    PathEdit = new QLineEdit(this);
    PathEdit->setObjectName(QStringLiteral("PathEdit"));
    PathEdit->setMinimumWidth(360);
    BrowseButton = new QPushButton(QStringLiteral("Browse..."), this);
    // Buttons in a dialog are auto-default in Qt. With that off here and on Cancel, Send stays the
    // default button even while one of these has the focus.
    BrowseButton->setAutoDefault(false);
    pathRow->addWidget(PathEdit, 1);
    pathRow->addWidget(BrowseButton);
    form->addRow(QStringLiteral("File:"), pathRow);

    ProtocolCombo = new QComboBox(this);
    ProtocolCombo->setObjectName(QStringLiteral("ProtocolCombo"));
    // Each item carries its protocol as data, and the rest of the dialog reads that, not the index
    // or the caption.
    for (const TTransferProtocol p : {TTransferProtocol::Plain, TTransferProtocol::Xmodem,
                                      TTransferProtocol::Xmodem1K, TTransferProtocol::Ymodem})
        ProtocolCombo->addItem(ProtocolName(p), int(p));
    // YMODEM, by its place in the list above: a change of that order changes the default too.
    ProtocolCombo->setCurrentIndex(3);
    form->addRow(QStringLiteral("Protocol:"), ProtocolCombo);

    PacingBox = new QGroupBox(QStringLiteral("Pacing of a plain send"), this);
    auto* pacing = new QFormLayout(PacingBox);
    LineDelayEdit = spin(PacingBox, 60000, QStringLiteral(" ms"));
    CharDelayEdit = spin(PacingBox, 10000, QStringLiteral(" ms"));
    pacing->addRow(QStringLiteral("Delay after each line:"), LineDelayEdit);
    pacing->addRow(QStringLiteral("Delay after each character:"), CharDelayEdit);
    PromptCheck =
        new QCheckBox(QStringLiteral("Wait for this text before each next line:"), PacingBox);
    PromptEdit = new QLineEdit(QStringLiteral("=> "), PacingBox);
    pacing->addRow(PromptCheck, PromptEdit);
    PromptTimeoutEdit = spin(PacingBox, 3600, QStringLiteral(" s"));
    // spin() allows 0; a wait for the prompt gets at least one second.
    PromptTimeoutEdit->setMinimum(1);
    PromptTimeoutEdit->setValue(10);
    pacing->addRow(QStringLiteral("Time-out:"), PromptTimeoutEdit);
    column->addWidget(PacingBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    SendButton = new QPushButton(QStringLiteral("Send"), this);
    SendButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setAutoDefault(false);
    buttons->addWidget(SendButton);
    buttons->addWidget(CancelButton);
    column->addLayout(buttons);

    // Path, protocol, then the rest in the order they stand.
    QWidget::setTabOrder(PathEdit, ProtocolCombo);
    QWidget::setTabOrder(ProtocolCombo, BrowseButton);
    QWidget::setTabOrder(BrowseButton, LineDelayEdit);
    QWidget::setTabOrder(LineDelayEdit, CharDelayEdit);
    QWidget::setTabOrder(CharDelayEdit, PromptCheck);
    QWidget::setTabOrder(PromptCheck, PromptEdit);
    QWidget::setTabOrder(PromptEdit, PromptTimeoutEdit);
    QWidget::setTabOrder(PromptTimeoutEdit, SendButton);
    QWidget::setTabOrder(SendButton, CancelButton);

    connect(SendButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseButtonClick(); });
    connect(ProtocolCombo, &QComboBox::currentIndexChanged, this, [this] { protocolChanged(); });
    connect(PromptCheck, &QCheckBox::toggled, this, [this] { protocolChanged(); });
    // The signals above fire on a change only, so the first state is set by hand: with YMODEM
    // chosen, the pacing box starts disabled.
    protocolChanged();
}

// The prompt fields follow their tick whatever the protocol: inside a disabled box Qt keeps them
// disabled, and they show their own state once the box is enabled again.
void TSendFileDialog::protocolChanged() {
    const bool plain = ProtocolCombo->currentData().toInt() == int(TTransferProtocol::Plain);
    PacingBox->setEnabled(plain);
    PromptEdit->setEnabled(PromptCheck->isChecked());
    PromptTimeoutEdit->setEnabled(PromptCheck->isChecked());
}

void TSendFileDialog::BrowseButtonClick() {
    TOpenDialog open;
    open.Title = QStringLiteral("Send File");
    const QStringList paths = SplitPaths(PathEdit->text());
    if (!paths.isEmpty()) open.FileName = paths.back();
    if (!open.Execute(this)) return;
    // YMODEM sends a batch: each file chosen joins those already there.
    const bool batch = ProtocolCombo->currentData().toInt() == int(TTransferProtocol::Ymodem);
    // With a.txt in the field and b.txt chosen, YMODEM gives "a.txt" "b.txt"; under the other
    // protocols b.txt replaces what was there.
    PathEdit->setText(
        quoted(batch ? paths + QStringList{open.FileName} : QStringList{open.FileName}));
}

QStringList TSendFileDialog::SplitPaths(const QString& Text) {
    const QString text = Text.trimmed();
    // Only a leading quote makes the text a list, so a typed path with blanks needs no quotes.
    if (!text.startsWith('"')) return text.isEmpty() ? QStringList() : QStringList{text};
    QStringList paths;
    // What stood in quotes lands at the odd places: "a" "b" splits into an empty part, a, a blank,
    // b and an empty part, so 1 and 3 are taken. A last path without its closing quote still
    // counts.
    const QStringList parts = text.split('"');
    for (int i = 1; i < parts.size(); i += 2) // inside the quotes
        if (!parts[i].isEmpty()) paths << parts[i];
    return paths;
}

// The pacing is filled in for every protocol, also while its box is disabled. An empty path field
// gives an empty list of paths.
TSendRequest TSendFileDialog::Request() const {
    TSendRequest r;
    r.protocol = TTransferProtocol(ProtocolCombo->currentData().toInt());
    r.paths = SplitPaths(PathEdit->text());
    r.pacing.lineDelayMs = LineDelayEdit->value();
    r.pacing.charDelayMs = CharDelayEdit->value();
    // Left as TSendRequest sets it up when the tick is off, even if the field holds text.
    if (PromptCheck->isChecked()) r.pacing.prompt = PromptEdit->text().toLatin1();
    // The field counts seconds, the request milliseconds: 10 becomes 10000.
    r.pacing.promptTimeoutMs = PromptTimeoutEdit->value() * 1000;
    return r;
}
