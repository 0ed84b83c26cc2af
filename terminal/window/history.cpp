// TForm1: the command history: the list, its commands, its file.

#include "terminal/window/Unit1.h"

#include "platform/files/app_files.h"
#include "platform/files/text_files.h"
#include "platform/widgets/virtual_keys.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>

QList<QByteArray> TForm1::HistoryEntries() const {
    QList<QByteArray> entries;
    entries.reserve(HistoryListBox->count());
    for (int i = 0; i < HistoryListBox->count(); ++i)
        entries.append(HistoryListBox->item(i)->text().toLatin1());
    return entries;
}

void TForm1::SetHistoryEntries(const QList<QByteArray>& Entries) {
    QStringList items;
    items.reserve(Entries.size());
    for (const QByteArray& e : Entries)
        items.append(QString::fromLatin1(e));
    HistoryListBox->setUpdatesEnabled(false);
    HistoryListBox->clear();
    HistoryListBox->addItems(items);
    HistoryListBox->setUpdatesEnabled(true);
}

int TForm1::HistoryItemIndex() const {
    // An untouched list has its first entry focused.
    const int row = HistoryListBox->currentRow();
    return row < 0 && HistoryListBox->count() > 0 ? 0 : row;
}

void TForm1::AddToHistory(const QByteArray& Text) {
    HistoryListBox->addItem(QString::fromLatin1(Text));
    HistoryListBox->scrollToBottom(); // the new entry in view; selection untouched
}

void TForm1::HistoryListBoxClick() {
    const int i = HistoryItemIndex();
    if (i >= 0 && i < HistoryListBox->count()) SendEdit->setText(HistoryListBox->item(i)->text());
}

void TForm1::HistoryListBoxDblClick() {
    Button2Click();
}

void TForm1::HistoryListBoxKeyDown(int& Key, Qt::KeyboardModifiers) {
    if (Key == VK_RETURN)
        Button2Click();
    else
        Key = 0; // the list's own arrow keys and type-to-find stay off
}

void TForm1::HistoryListBoxMouseUp(Qt::MouseButton Button, const QPoint& At) {
    if (Button == Qt::RightButton) HistoryPopup->popup(HistoryListBox->viewport()->mapToGlobal(At));
}

void TForm1::historyArrowKey(int Key) {
    if ((Key != VK_UP && Key != VK_DOWN) || PageControl1->currentIndex() != 0) return;
    const int n = HistoryListBox->count();
    if (n == 0) return; // nothing to recall
    const int i = HistoryItemIndex();
    int next;
    if (Key == VK_UP)
        next = i > 0 ? i - 1 : n - 1;
    else
        next = i < n - 1 ? i + 1 : 0;
    HistoryListBox->setCurrentRow(next, QItemSelectionModel::ClearAndSelect);
    HistoryListBox->scrollToItem(HistoryListBox->item(next));
    HistoryListBoxClick();
}

void TForm1::Cut1Click() {
    for (int i = HistoryListBox->count() - 1; i >= 0; --i)
        if (HistoryListBox->item(i)->isSelected()) delete HistoryListBox->takeItem(i);
}

void TForm1::SaveHistory1Click() {
    SaveDialog1.Title = QStringLiteral("Save History File");
    if (SaveDialog1.Execute(this)) SaveStringsToFile(SaveDialog1.FileName, HistoryEntries());
}

void TForm1::OpenHistoryFile1Click() {
    OpenDialog1.Title = QStringLiteral("Load History File");
    if (!OpenDialog1.Execute(this)) return;
    SetHistoryEntries(
        LoadStringsFromFile(OpenDialog1.FileName)); // the list stays as it was on failure
    HistoryListBox->scrollToTop();
}

void TForm1::ClearHistoryWindow1Click() {
    HistoryListBox->clear();
}

void TForm1::loadHistoryAtStart() {
    const QString path = historyFile();
    if (!FileExists(path)) return;
    const QByteArray bytes = LoadBytesFromFile(path);
    SetHistoryEntries(SplitLines(bytes));
    // The list ends at a zero byte; what follows it is no entry of the list,
    // but it is the user's, so the close writes it back.
    historyUnread_ = UnreadAfterLines(bytes);
    // Scrolled to its last entry when the window is shown (FormShow).
}

void TForm1::saveHistoryAtClose() {
    SaveBytesToFile(historyFile(), JoinLines(HistoryEntries()) + historyUnread_);
}
