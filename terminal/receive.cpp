// TForm1: the receive pipeline (ring, tick) and the terminal view's commands.

#include "terminal/Unit1.h"

#include "serial/serial32.h"
#include "terminal/terminal_lines.h"
#include "terminal/terminal_view.h"

#include <QAction>
#include <QTimer>
#include <cstring>

void SocketDataReceived(void*, const char* Data, int32_t Count) {
    TForm1* form = Form1;
    if (!form || Count <= 0) return;
    // The link never hands over more than RxRoom(), so nothing unread is
    // overwritten. Two copies at most: up to the end of the ring, then from 0.
    const int32_t first = std::min(Count, TForm1::RxRingSize - form->RxWriteIndex);
    std::memcpy(form->RxRing.get() + form->RxWriteIndex, Data, size_t(first));
    std::memcpy(form->RxRing.get(), Data + first, size_t(Count - first));
    form->RxWriteIndex = (form->RxWriteIndex + Count) % TForm1::RxRingSize;
}

int32_t TForm1::RxWaitingInRing() const {
    const int32_t d = RxWriteIndex - RxReadIndex;
    return d < 0 ? d + RxRingSize : d;
}

int64_t TForm1::RxRoom() const {
    return RxRingSize - 1 - RxWaitingInRing();
}

TDisplayMode TForm1::DisplayMode() const {
    return AsHex1->isChecked() ? TDisplayMode::Hex : TDisplayMode::Ascii;
}

void TForm1::receiveTick() {
    QByteArray batch;
    switch (ConnectionMode) {
    case cmRS232: {
        if (!Serial->Active()) break;
        const int32_t n = Serial->RxWaiting();
        if (n <= 0) break;
        batch = QByteArray(n, '\0'); // a read that delivers nothing leaves its 0
        auto* bytes = reinterpret_cast<uint8_t*>(batch.data());
        for (int32_t i = 0; i < n; ++i)
            Serial->ReadByte(bytes[i]);
        break;
    }
    case cmTCPClient:
    case cmTCPServer: {
        const int32_t n = RxWaitingInRing();
        if (n <= 0) break;
        batch.resize(n);
        const int32_t first = std::min(n, RxRingSize - RxReadIndex);
        std::memcpy(batch.data(), RxRing.get() + RxReadIndex, size_t(first));
        std::memcpy(batch.data() + first, RxRing.get(), size_t(n - first));
        RxReadIndex = (RxReadIndex + n) % RxRingSize;
        // The ring has room again: the link reads on once this tick is over
        // (its receive callback never runs inside a tick).
        QTimer::singleShot(0, this, [this] { ControlSocket->ResumeReading(); });
        break;
    }
    default:
        break;
    }
    if (batch.isEmpty()) return;

    TTerminalLines* lines = Memo1->Lines();
    lines->BeginUpdate();
    RenderReceived(*lines, batch, DisplayMode());
    Memo1->ScrollLines(1);
    lines->EndUpdate();
    RxCount = WrappingAdd(RxCount, batch.size());
    UpdateStatus();
}

void TForm1::AddTerminalLine(const QByteArray& Text) {
    TTerminalLines* lines = Memo1->Lines();
    if (lines->EndsWithPlaceholder())
        lines->SetLastLine(Text);
    else
        lines->Add(Text);
    lines->Add(" ");
}

void TForm1::AsASCII1Click() {
    LogCommand("Display Set to ASCII");
    AsASCII1->setChecked(true);
    AsHex1->setChecked(false);
}

void TForm1::AsHex1Click() {
    LogCommand("Display Set to HEX");
    AsASCII1->setChecked(false);
    AsHex1->setChecked(true);
}

void TForm1::ClearTextWindow1Click() {
    Memo1->Lines()->Clear();
}

void TForm1::Copy1Click() {
    Memo1->CopyToClipboard();
}

void TForm1::SaveTerminalData1Click() {
    SaveDialog1.Title = QStringLiteral("Save Terminal Data");
    if (SaveDialog1.Execute(this)) Memo1->Lines()->SaveToFile(SaveDialog1.FileName);
}

void TForm1::SetTerminalFont1Click() {
    FontDialog1.Font = Memo1->font();
    if (FontDialog1.Execute(this)) Memo1->setFont(FontDialog1.Font);
}
