// TForm1: the program's other main windows: File > New Window, the Window
// menu (the merged view, renaming this window's profile, the open windows),
// Connection > Reconnect at Start, and the lines handed to the merged view.

#include "terminal/window/Unit1.h"

#include "platform/base/dialogs.h"
#include "platform/files/profile.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"

#include <QMenu>
#include <QMenuBar>

namespace {
const QByteArray Section = "Connection";
const QByteArray ReconnectKey = "ReconnectAtStart";
} // namespace

QString TForm1::settingsFile() const {
    return WindowFiles.profile.isEmpty() ? ProgramWindowFiles().settings : WindowFiles.settings;
}

QString TForm1::historyFile() const {
    return WindowFiles.profile.isEmpty() ? ProgramWindowFiles().history : WindowFiles.history;
}

void TForm1::buildWindowMenu(QMenu* file, QMenu* connection) {
    // After the items of old, whose order users' habits rely on.
    file->addSeparator();
    NewWindow1 = file->addAction(QStringLiteral("New Window"));
    NewWindow1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));

    ReconnectAtStart1 = connection->addAction(QStringLiteral("Reconnect at Start"));
    ReconnectAtStart1->setCheckable(true);

    Window1 = new QMenu(QStringLiteral("&Window"), this);
    // Before Help, the menu bar's last.
    menuBar()->insertMenu(menuBar()->actions().value(menuBar()->actions().size() - 1), Window1);
    MergedView1 = Window1->addAction(QStringLiteral("Merged View"));
    MergedView1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    RenameProfile1 = Window1->addAction(QStringLiteral("Rename Profile..."));
    Window1->addSeparator();
    connect(Window1, &QMenu::aboutToShow, this, [this] { fillWindowMenu(); });
    auto handle = [this](QAction* action, void (TForm1::*handler)()) {
        connect(action, &QAction::triggered, this, Guarded(this, handler));
    };
    handle(NewWindow1, &TForm1::NewWindow1Click);
    handle(MergedView1, &TForm1::MergedView1Click);
    handle(RenameProfile1, &TForm1::RenameProfile1Click);
    handle(ReconnectAtStart1, &TForm1::ReconnectAtStart1Click);
}

void TForm1::fillWindowMenu() {
    // The fixed items, then one item per open window, this one ticked.
    const QList<QAction*> items = Window1->actions();
    for (qsizetype i = 3; i < items.size(); ++i) {
        Window1->removeAction(items[i]);
        items[i]->deleteLater();
    }
    RenameProfile1->setEnabled(bool(Windows.RenameProfile));
    NewWindow1->setEnabled(bool(Windows.NewWindow));
    MergedView1->setEnabled(bool(Windows.ShowMerged));
    if (!Windows.WindowCaptions) return;
    const QStringList captions = Windows.WindowCaptions();
    const int self = Windows.WindowIndex ? Windows.WindowIndex() : -1;
    for (int i = 0; i < captions.size(); ++i) {
        QAction* item = Window1->addAction(captions[i]);
        item->setCheckable(true);
        item->setChecked(i == self);
        connect(item, &QAction::triggered, this, [this, i] {
            if (Windows.ShowWindow) RunHandler([&] { Windows.ShowWindow(i); });
        });
    }
}

void TForm1::NewWindow1Click() {
    if (Windows.NewWindow) Windows.NewWindow();
}

void TForm1::MergedView1Click() {
    if (Windows.ShowMerged) Windows.ShowMerged();
}

void TForm1::RenameProfile1Click() {
    if (Windows.RenameProfile) Windows.RenameProfile();
    UpdateStatus();
}

void TForm1::ReconnectAtStart1Click() {
    // Remembered at once, as the lost port's choice is.
    TIniFile ini(settingsFile());
    writeWindowSettings(ini);
}

bool TForm1::ReconnectAtStart() const {
    return ReconnectAtStart1->isChecked();
}

void TForm1::readWindowSettings(const TIniFile& Ini) {
    ReconnectAtStart1->setChecked(Ini.ReadBool(Section, ReconnectKey, false));
}

void TForm1::writeWindowSettings(TIniFile& Ini) const {
    // A file that never had the choice stays as it was while it is off.
    if (ReconnectAtStart() || Ini.ValueExists(Section, ReconnectKey))
        Ini.WriteBool(Section, ReconnectKey, ReconnectAtStart());
}

void TForm1::StartMergedFeed() {
    if (MergedFeedRunning) return;
    MergedFeedRunning = true;
    // From the line in progress on: those above came before the view opened.
    MergedNext = std::max<qsizetype>(0, Memo1->Lines()->Count() - 1);
}

void TForm1::feedMerged(bool Last) {
    if (!MergedFeedRunning || !Windows.LinesWritten) return;
    const TTerminalLines& lines = *Memo1->Lines();
    qsizetype end = Last ? lines.Count() : lines.Count() - 1;
    if (Last && end > 0 && lines.View(end - 1) == " ") --end; // the empty line in progress
    if (MergedNext >= end) return;
    QList<QByteArray> written;
    written.reserve(end - MergedNext);
    for (qsizetype i = MergedNext; i < end; ++i)
        written.append(lines.Strings(i));
    MergedNext = end;
    Windows.LinesWritten(written);
}
