// TForm1: the transmit paths (send box, special text) and the local echo.

#include "terminal/Unit1.h"

#include "platform/clock.h"
#include "serial/serial32.h"
#include "terminal/special_text.h"

#include <QLineEdit>
#include <QTimer>

namespace {

QByteArray stamp() {
    return "[" + TimeToStr(Time());
}

} // namespace

void TForm1::TransmitText(const QByteArray& Text) {
    switch (ConnectionMode) {
    case cmRS232:
        for (char c : Text)
            Serial->WriteByte(uint8_t(c)); // each byte waited for
        break;
    case cmTCPClient:
    case cmTCPServer:
        ControlSocket->SendText(Text);
        break;
    default:
        break;
    }
    TxCount = WrappingAdd(TxCount, Text.size());
}

void TForm1::SendAndEcho(const QByteArray& Text, const QByteArray& Suffix, const QByteArray& Echo) {
    if (ConnectionMode == cmNone) return;
    // No receive tick between the send, its echo and the refresh; the next
    // tick comes one full interval after the send.
    Timer1->stop();
    struct Restart {
        QTimer* timer;
        ~Restart() { timer->start(); }
    } restart{Timer1};
    TransmitText(Text + Suffix);
    AddTerminalLine(Echo);
    SendEdit->setSelection(0, int(SendEdit->text().size()));
    SendEdit->setFocus();
    UpdateStatus();
}

void TForm1::SendSpecial(const QByteArray& Text) {
    const QByteArray decoded = DecodeSpecial(Text); // a malformed code stops everything here
    SendAndEcho(decoded, QByteArray(), stamp() + "] LOCAL^ >" + Text);
    AddToHistory(Text);
}

void TForm1::Button2Click() {
    const QByteArray text = SendEdit->text().toLatin1();
    SendAndEcho(text, QByteArray(), stamp() + "] LOCAL  >" + text);
    AddToHistory(text);
}

void TForm1::Button1Click() {
    const QByteArray text = SendEdit->text().toLatin1();
    SendAndEcho(text, "\r\n", stamp() + " ] LOCAL  >" + text + "\r\n");
    AddToHistory(text);
}

void TForm1::Button3Click() {
    SendSpecial(SendEdit->text().toLatin1());
}

void TForm1::SendEditKeyUp(int& Key, Qt::KeyboardModifiers) {
    if (Key == 13) Button2Click();
    if (Key == 27) SendEdit->clear();
}
