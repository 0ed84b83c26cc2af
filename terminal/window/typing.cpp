// TForm1: talking to shells and boot loaders: the line end Enter and "Send"
// add (Connection > Line End for Sends), and typing straight into the
// terminal view (View > Type into Terminal), where every key goes to the
// link as a terminal sends it.

#include "terminal/window/Unit1.h"

#include "platform/base/code_page.h"
#include "platform/base/dialogs.h"
#include "platform/widgets/status_bar.h"
#include "terminal/view/terminal_view.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

namespace {

// Shared by the menu actions and typedKey, so that the keys the actions answer to are the ones
// typedKey leaves alone.
const QKeySequence TypingShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_T);
const QKeySequence PasteShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_V);

// Key and modifiers must match exactly: Ctrl+T without Shift is not the typing shortcut.
bool isShortcut(const QKeyEvent& key, const QKeySequence& shortcut) {
    return QKeySequence(key.keyCombination()) == shortcut;
}

} // namespace

void TForm1::buildSendLineEndMenu(QMenu* connection) {
    connection->addSeparator();
    QMenu* ends = connection->addMenu(QStringLiteral("Line End for Sends"));
    // Exclusive by default: ticking one line end unticks the others.
    auto* group = new QActionGroup(this);
    const struct {
        const char* caption;
        TSendLineEnd end;
    } choices[] = {{"None", TSendLineEnd::None},
                   {"CR", TSendLineEnd::Cr},
                   {"LF", TSendLineEnd::Lf},
                   {"CR LF", TSendLineEnd::CrLf}};
    for (const auto& c : choices) {
        QAction* action = ends->addAction(QString::fromLatin1(c.caption));
        action->setCheckable(true);
        // Lets applyTypingFeatures find the action that belongs to the setting.
        action->setData(int(c.end));
        group->addAction(action);
        SendLineEnd1.push_back(action);
        // The line end is captured by value, as the array it comes from is gone once this method
        // returns.
        connect(action, &QAction::triggered, this,
                [this, e = c.end] { RunHandler([&] { SendLineEnd1Click(e); }); });
    }
}

void TForm1::buildTypingMenu(QMenu* view) {
    view->addSeparator();
    TypeIntoTerminal1 = view->addAction(QStringLiteral("Type into Terminal"));
    TypeIntoTerminal1->setCheckable(true);
    TypeIntoTerminal1->setShortcut(TypingShortcut);
    BackspaceSendsDel1 = view->addAction(QStringLiteral("Backspace Sends DEL"));
    BackspaceSendsDel1->setCheckable(true);
    EchoTypedKeys1 = view->addAction(QStringLiteral("Echo Typed Keys"));
    EchoTypedKeys1->setCheckable(true);
    connect(TypeIntoTerminal1, &QAction::triggered, this,
            Guarded(this, &TForm1::TypeIntoTerminal1Click));
    connect(BackspaceSendsDel1, &QAction::triggered, this,
            Guarded(this, &TForm1::BackspaceSendsDel1Click));
    connect(EchoTypedKeys1, &QAction::triggered, this, Guarded(this, &TForm1::EchoTypedKeys1Click));
    // In the view's menu, and on its keys while it has the focus.
    Paste1 = new QAction(QStringLiteral("Paste to Link"), this);
    Paste1->setShortcut(PasteShortcut);
    // Fires only while a widget that holds the action has the focus, so the view must be given the
    // action as well as the popup menu.
    Paste1->setShortcutContext(Qt::WidgetShortcut);
    Memo1->addAction(Paste1);
    TerminalPopup->addAction(Paste1);
    connect(Paste1, &QAction::triggered, this, Guarded(this, &TForm1::Paste1Click));
    TypingStatus = StatusBar1->AddSideField(QStringLiteral("TypingStatus"));
    // A probe asks whether the key would be taken and sends nothing. The answer leaves RunHandler
    // through the captured variable, which stays false unless typedKey returns.
    Memo1->SetKeyHandler([this](const QKeyEvent& Key, bool Probe) {
        bool taken = false;
        RunHandler([&] { taken = typedKey(Key, Probe); });
        return taken;
    });
}

// Carries Features over to the menus and the status field, never back. setChecked does not emit
// triggered, so setting the ticks here does not run the click handlers. Call it after Features
// changes from elsewhere.
void TForm1::applyTypingFeatures() {
    for (QAction* a : SendLineEnd1)
        a->setChecked(a->data().toInt() == int(Features.sendLineEnd));
    TypeIntoTerminal1->setChecked(Features.typeIntoTerminal);
    BackspaceSendsDel1->setChecked(Features.backspaceDel);
    EchoTypedKeys1->setChecked(Features.typedEcho);
    Paste1->setVisible(Features.typeIntoTerminal); // and its shortcut off with it
    TypingStatus->setVisible(Features.typeIntoTerminal);
    TypingStatus->SetTexts(QStringLiteral("Typing into the terminal: keys and F1-F12 go to the "
                                          "link while the view has the focus"),
                           QStringLiteral("Typing"));
    TypingStatus->setToolTip(QStringLiteral("View > Type into Terminal (Ctrl+Shift+T): keys typed "
                                            "in the terminal view go to the link, F1-F12 too; the "
                                            "function-key texts send from elsewhere"));
}

void TForm1::SendLineEnd1Click(TSendLineEnd End) {
    Features.sendLineEnd = End;
    applyTypingFeatures();
}

void TForm1::TypeIntoTerminal1Click() {
    // Qt has already flipped the tick when triggered arrives, so this reads the new state.
    Features.typeIntoTerminal = TypeIntoTerminal1->isChecked();
    applyTypingFeatures();
    // Keys go to the link only from the view, so switching on moves the focus there. Switching off
    // moves it to the send box only if the view had it; a focus elsewhere is left alone.
    if (Features.typeIntoTerminal)
        Memo1->setFocus();
    else if (Memo1->hasFocus())
        SendEdit->setFocus();
}

// Needs no applyTypingFeatures: the tick is already right, and typedKey reads the setting afresh
// at each key.
void TForm1::BackspaceSendsDel1Click() {
    Features.backspaceDel = BackspaceSendsDel1->isChecked();
}

void TForm1::EchoTypedKeys1Click() {
    Features.typedEcho = EchoTypedKeys1->isChecked();
}

bool TForm1::TypingHasFocus() const {
    return Features.typeIntoTerminal && Memo1->hasFocus();
}

// True means the key is used up. A probe takes the same path as the real key, so both get the same
// answer.
bool TForm1::typedKey(const QKeyEvent& Key, bool Probe) {
    if (!Features.typeIntoTerminal) return false;
    // The window's own: switching typing off, pasting.
    if (isShortcut(Key, TypingShortcut) || isShortcut(Key, PasteShortcut)) return false;
    const QByteArray bytes = TypedKeyBytes(Key.key(), Key.modifiers(), Key.text(),
                                           {Features.sendLineEnd, Features.backspaceDel});
    // A key that stands for no bytes is left to the view and the window.
    if (bytes.isEmpty()) return false;
    if (!Probe) SendTyped(bytes);
    // Taken even with no connection chosen: SendTyped then drops the bytes, and the key still does
    // nothing else.
    return true;
}

// Does not go through SendAndEcho, which would move the focus to the send box after the first key.
// Typed bytes also stay out of the history and leave Timer1 running.
void TForm1::SendTyped(const QByteArray& Bytes) {
    if (Session.ConnectionMode() == cmNone) return;
    const bool taken = TransmitText(Bytes);
    if (Features.typedEcho) AddTerminalLine(LinePrefixNow(TLineTag::Local) + Bytes);
    // After the echo, so the log shows what was typed and then that it went nowhere.
    if (!taken) logNothingSent();
}

void TForm1::Paste1Click() {
    if (!Features.typeIntoTerminal) return;
    // Line breaks go as Enter sends them, as a terminal pastes.
    QString text = QApplication::clipboard()->text();
    // CR LF first: were lone CRs turned first, each CR LF would become two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    // Asks for Return just as typedKey does, with the same settings, so a pasted line break sends
    // what the Enter key sends.
    const QByteArray enter = TypedKeyBytes(Qt::Key_Return, Qt::NoModifier, QString(),
                                           {Features.sendLineEnd, Features.backspaceDel});
    QByteArray bytes = TextToAnsi(text);
    // Replaced in the bytes, after the conversion, so the line end goes out exactly as given. The
    // replacement does not look again at what it put in, so an LF within the line end is not
    // replaced a second time.
    bytes.replace("\n", enter);
    // The whole paste is one send, with one echo line if the echo is on. A clipboard without text
    // sends nothing.
    if (!bytes.isEmpty()) SendTyped(bytes);
}
