// TForm1: the transmit paths (send box, special text) and the local echo.

#include "terminal/window/Unit1.h"

#include "platform/widgets/virtual_keys.h"
#include "terminal/core/special_text.h"

#include <QLineEdit>
#include <QTimer>

bool TForm1::TransmitText(const QByteArray& Text) {
    return Session.TransmitText(Text);
}

void TForm1::logNothingSent() {
    LogCommand("Nothing sent - no peer connected");
}

void TForm1::SendAndEcho(const QByteArray& Text, const QByteArray& Suffix, const QByteArray& Echo) {
    if (Session.ConnectionMode() == cmNone) return;
    // No receive tick between the send, its echo and the refresh; the next
    // tick comes one full interval after the send.
    Timer1->stop();
    struct Restart {
        QTimer* timer;
        ~Restart() { timer->start(); }
    } restart{Timer1};
    const bool taken = TransmitText(Text + Suffix);
    AddTerminalLine(Echo);
    if (!taken) logNothingSent();
    SendEdit->setSelection(0, int(SendEdit->text().size()));
    SendEdit->setFocus();
    UpdateStatus();
}

void TForm1::SendSpecial(const QByteArray& Text) {
    const QByteArray decoded = DecodeSpecial(Text); // a malformed code stops everything here
    SendAndEcho(decoded, QByteArray(), LinePrefixNow(TLineTag::LocalSpecial) + Text);
    AddToHistory(Text);
}

void TForm1::Button2Click() {
    // With the chosen line end, echoed as sent; the history keeps the text.
    const QByteArray text = SendEdit->text().toLatin1();
    const QByteArray end = LineEndBytes(Features.sendLineEnd);
    SendAndEcho(text, end, LinePrefixNow(TLineTag::Local) + text + end);
    AddToHistory(text);
}

void TForm1::Button1Click() {
    const QByteArray text = SendEdit->text().toLatin1();
    SendAndEcho(text, "\r\n", LinePrefixNow(TLineTag::LocalCrLf) + text + "\r\n");
    AddToHistory(text);
}

void TForm1::Button3Click() {
    SendSpecial(SendEdit->text().toLatin1());
}

void TForm1::SendEditKeyUp(int& Key, Qt::KeyboardModifiers) {
    if (Key == VK_RETURN) Button2Click();
    if (Key == VK_ESCAPE) SendEdit->clear();
}

void TForm1::SendLine(const QByteArray& Text, bool CrLf) {
    // As the send box's buttons send it: echoed, and kept in the history.
    if (CrLf)
        SendAndEcho(Text, "\r\n", LinePrefixNow(TLineTag::LocalCrLf) + Text + "\r\n");
    else
        SendAndEcho(Text, QByteArray(), LinePrefixNow(TLineTag::Local) + Text);
    AddToHistory(Text);
}
