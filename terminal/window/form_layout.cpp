// TForm1: the controls and menus of the main window.

#include "platform/widgets/design_font.h"
#include "terminal/window/Unit1.h"

#include "platform/base/dialogs.h"
#include "platform/widgets/status_bar.h"
#include "terminal/view/find_bar.h"
#include "terminal/view/terminal_view.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Used by the send row and the Script page alike, so a change of wording here shows on both "Send"
// buttons. Plain Latin-1 text, since fromLatin1 turns it into a QString.
const char* const SendHint = "Send ASCII characters directly";
const char* const SpecialHint =
    "Scans the string for coded decimal characters of the form '#nnn' and hex in the form '$xx'";

} // namespace

// Builds from the outside in: the central column, the splitter with the view over the pages, the
// send panel, the status bar, then the three builders that fill them, and the timers last. No
// signal is connected here, so handlers can be wired once every pointer is set.
void TForm1::buildControls() {
    setWindowTitle(QStringLiteral("Varnolt"));
    setFont(DesignFont("MS Sans Serif", 11));
    resize(865, 640);
    setMinimumSize(600, 450);
    // Needs the size set by resize above, since rect() is the window's own. On a free area of 1920
    // x 1040 the centres are (959, 519) and (432, 319), so the window goes to (527, 200). Without
    // a primary screen the position is left to the system.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) // centred on the screen
        move(screen->availableGeometry().center() - rect().center());

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Splitter1 = new QSplitter(Qt::Vertical, central);
    Splitter1->setHandleWidth(3);
    // Dragging the handle stops at a pane's minimum height instead of hiding the pane. For the
    // pages that is the 32 pixels set below.
    Splitter1->setChildrenCollapsible(false);
    // The view's pane: the find bar (hidden until Edit > Find) over the view.
    auto* viewPane = new QWidget(Splitter1);
    auto* paneColumn = new QVBoxLayout(viewPane);
    paneColumn->setContentsMargins(0, 0, 0, 0);
    paneColumn->setSpacing(0);
    Memo1 = new TTerminalView(viewPane);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(DesignFont("Courier New", 11));
    // The bar is given the view it works on, so Memo1 has to be made first, although the bar is
    // laid out above it.
    FindBar = new TFindBar(Memo1, viewPane);
    paneColumn->addWidget(FindBar);
    paneColumn->addWidget(Memo1, 1);
    PageControl1 = new QTabWidget(Splitter1);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setMinimumHeight(32);
    // When the window grows or shrinks, the view takes the difference and the pages keep their
    // height.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({400, 153});
    column->addWidget(Splitter1, 1);

    Panel1 = new QWidget(central);
    // The 25-pixel buttons plus the row's margins of 8 above and below: 8 + 25 + 8 = 41. Change
    // one and the others must follow.
    Panel1->setFixedHeight(41);
    column->addWidget(Panel1);
    setCentralWidget(central);

    StatusBar1 = new TStatusBar({120, 50, 90, 80, 80, 80, 120, 120, 100}, this);
    StatusBar1->setFixedHeight(19 + 4);
    StatusBar1->SetPanelText(0, QStringLiteral("Not Connected"));
    setStatusBar(StatusBar1);
    // Beside the nine panels, so that theirs stay as they are.
    LogStatus = StatusBar1->AddSideField(QStringLiteral("LogStatus"));

    // These come after the widgets they fill: buildSendRow lays out Panel1, buildPages adds to
    // PageControl1, and buildMenus hands Memo1 its popup menu.
    buildSendRow();
    buildPages();
    buildMenus();

    // Only the intervals are set; neither timer is started here, so no tick can reach a half-built
    // window.
    Timer1 = new QTimer(this);
    Timer1->setInterval(20);
    Timer2 = new QTimer(this);
    Timer2->setInterval(1000);
}

void TForm1::buildSendRow() {
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    Label1 = new QLabel(QStringLiteral("Send"), Panel1);
    Label1->setFixedWidth(34);
    row->addWidget(Label1);
    SendEdit = new QLineEdit(Panel1);
    SendEdit->setObjectName(QStringLiteral("SendEdit"));
    SendEdit->setFixedWidth(497);
    // QLineEdit stops at 32767 characters by default, and longer text would be cut.
    SendEdit->setMaxLength(INT_MAX);
    row->addWidget(SendEdit);
    // Takes up the spare width, so the buttons stay at the right edge while SendEdit keeps its
    // fixed width.
    row->addStretch(1);
    auto button = [this, row](const char* caption, int width, const char* hint) {
        auto* b = new QPushButton(QString::fromLatin1(caption), Panel1);
        b->setFixedSize(width, 25);
        b->setToolTip(QString::fromLatin1(hint));
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    Button2 = button("Send", 89, SendHint);
    Button1 = button("Send with CR/LF", 99, "Send ASCII characters but append #13#10");
    Button3 = button("Send Special", 89, SpecialHint);
    // Tab order differs from the order on screen: Button1, Button3, Button2, then SendEdit. Each
    // call places its second widget after its first, so the calls must follow the chain from its
    // start.
    QWidget::setTabOrder(Button1, Button3);
    QWidget::setTabOrder(Button3, Button2);
    QWidget::setTabOrder(Button2, SendEdit);
}

// The pages are made without a parent; addTab and setWidget take ownership of them. The order of
// the addTab calls fixes the indexes: History 0, Script 1, Function Keys 2.
void TForm1::buildPages() {
    // History
    HistoryListBox = new QListWidget;
    HistoryListBox->setObjectName(QStringLiteral("HistoryListBox"));
    HistoryListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Lets the list measure one row for all, which keeps a long history quick; rows must then all
    // have the same height.
    HistoryListBox->setUniformItemSizes(true);
    QPalette history = HistoryListBox->palette();
    // The number holds red in its lowest byte: 227 + 226 * 256 + 198 * 65536 = 13034211.
    history.setColor(QPalette::Base, QColor(227, 226, 198)); // 13034211, a pale cream
    HistoryListBox->setPalette(history);
    PageControl1->addTab(HistoryListBox, QStringLiteral("History"));

    // Script
    auto* script = new QWidget;
    auto* scriptRow = new QHBoxLayout(script);
    scriptRow->setContentsMargins(0, 0, 4, 0);
    ScriptMemo = new QPlainTextEdit(script);
    ScriptMemo->setObjectName(QStringLiteral("ScriptMemo"));
    ScriptMemo->setFont(DesignFont("Courier New", 11));
    ScriptMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A word wider than the editor is broken too. With the horizontal scroll bar off, its end
    // would otherwise be out of sight.
    ScriptMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    ScriptMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScriptMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScriptMemo->setMinimumWidth(100);
    scriptRow->addWidget(ScriptMemo, 1);
    auto* scriptButtons = new QVBoxLayout;
    Button4 = new QPushButton(QStringLiteral("Send"), script);
    Button4->setFixedSize(96, 25);
    Button4->setToolTip(QString::fromLatin1(SendHint));
    Button5 = new QPushButton(QStringLiteral("Send Special"), script);
    Button5->setFixedSize(96, 25);
    Button5->setToolTip(QString::fromLatin1(SpecialHint));
    CheckBox1 = new QCheckBox(QStringLiteral("Echo Locally"), script);
    scriptButtons->addWidget(Button4);
    scriptButtons->addWidget(Button5);
    scriptButtons->addWidget(CheckBox1);
    scriptButtons->addStretch(1);
    scriptRow->addLayout(scriptButtons);
    PageControl1->addTab(script, QStringLiteral("Script"));

    // Function Keys: two columns, odd keys left, even keys right.
    ScrollBox1 = new QScrollArea;
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    auto* keys = new QWidget;
    // The children are placed by hand, with no layout to work out a size, so it is fixed here. The
    // last row ends at 10 + 32 * 5 + 21 = 191, within the 200.
    keys->setFixedSize(801, 200);
    for (int n = 1; n <= 12; ++n) {
        // F7 and F8 both give row 3, so both edits stand at y = 106, F7 at x = 48 and F8 at x =
        // 400.
        const int row = (n - 1) / 2;
        const bool right = n % 2 == 0;
        auto* label = new QLabel(QStringLiteral("F%1").arg(n), keys);
        label->setFont(DesignFont("MS Sans Serif", 13, true));
        label->move(right ? 368 : 16, 10 + 32 * row + 2);
        auto* edit = new QLineEdit(keys);
        edit->setObjectName(QStringLiteral("F%1Edit").arg(n));
        edit->setGeometry(right ? 400 : 48, 10 + 32 * row, 289, 21);
        edit->setMaxLength(INT_MAX);
        // Stored from 0, while FEdit(n) counts from 1. The array has to be full before the tab
        // order loop reads it.
        FEdits[size_t(n - 1)] = edit;
    }
    // Tab goes across each row, F1 to F2, then down to F3. It stops at 11 because FEdit(13) would
    // read past the array.
    for (int n = 1; n < 12; ++n)
        QWidget::setTabOrder(FEdit(n), FEdit(n + 1));
    buildRepeatControls(keys);
    ScrollBox1->setWidget(keys);
    PageControl1->addTab(ScrollBox1, QStringLiteral("Function Keys"));
    PageControl1->setCurrentIndex(0);
}

// Items appear in the order they are added, so the place of each builder call decides where its
// items stand in a shared menu.
void TForm1::buildMenus() {
    QMenuBar* bar = menuBar();
    auto item = [this](QMenu* menu, const char* caption) {
        return menu->addAction(QString::fromLatin1(caption));
    };
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    OpenScript1 = item(file, "Open Script");
    SaveScript1 = item(file, "Save Script");
    file->addSeparator();
    SaveTerminalData1 = item(file, "Save Terminal Data");
    LogToFile1 = item(file, "Log to File...");
    LogToFile1->setCheckable(true); // ticked while a log runs
    file->addSeparator();
    OpenHistoryFile1 = item(file, "Open History File");
    SaveHistory1 = item(file, "Save History File");
    file->addSeparator();
    Exit1 = item(file, "E&xit");
    // Puts its items below Exit, and also creates the transfer dialogs and Transfer, which
    // wireTransfer uses; that has to run later.
    buildTransferMenu(file);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    ClearTextWindow1 = item(edit, "Clear Text Window");
    ClearHistoryWindow1 = item(edit, "Clear History Window");
    edit->addSeparator();
    Find1 = item(edit, "Find");
    Find1->setShortcut(QKeySequence::Find);

    QMenu* connection = bar->addMenu(QStringLiteral("&Connection"));
    Connect1 = item(connection, "Connect");
    Disconnect1 = item(connection, "Disconnect");
    buildSerialMenu(connection);
    buildSendLineEndMenu(connection);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    AsASCII1 = item(view, "As ASCII");
    AsHex1 = item(view, "As Hex");
    // Not a radio group: the two handlers set both tick marks themselves.
    AsASCII1->setCheckable(true);
    AsHex1->setCheckable(true);
    // Starts with exactly one of the two ticked. Qt flips a checkable item's mark before it
    // reports the click, so clicking the ticked one would clear it if the handler did not set it
    // again.
    AsASCII1->setChecked(true);
    view->addSeparator();
    TimeStampsWithMilliseconds1 = item(view, "Time Stamps with Milliseconds");
    TimeStampsWithMilliseconds1->setCheckable(true);
    view->addSeparator();
    SetTerminalFont1 = item(view, "Set Terminal Font");
    buildViewMenu(view);
    view->addSeparator();
    Plot1 = item(view, "Plot");
    Plot1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    Help2 = item(help, "&Help");
    About1 = item(help, "&About...");
    buildWindowMenu(file, connection);

    TerminalPopup = new QMenu(this);
    Copy1 = item(TerminalPopup, "Copy");
    TerminalPopup->addSeparator();
    Save1 = item(TerminalPopup, "Save");
    Clear1 = item(TerminalPopup, "Clear");
    Memo1->SetPopupMenu(TerminalPopup);

    // Unlike TerminalPopup, this menu is not attached to its widget here.
    HistoryPopup = new QMenu(this);
    Cut1 = item(HistoryPopup, "Cut");
    Copy2 = item(HistoryPopup, "Copy"); // no handler: does nothing
    HistoryPopup->addSeparator();
    Save2 = item(HistoryPopup, "Save");
    Load1 = item(HistoryPopup, "Load");
    Clear2 = item(HistoryPopup, "Clear");

    // Called last, when TerminalPopup exists and the View menu has its other items.
    buildTypingMenu(view);
}
