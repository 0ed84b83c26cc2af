// TForm1: the receive tick and the terminal view's commands.

#include "terminal/window/Unit1.h"

#include "platform/base/dialogs.h"
#include "platform/base/memory_reserve.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/find_bar.h"
#include "terminal/view/terminal_view.h"

#include <QAction>
#include <QSignalBlocker>

#include <new>

namespace {

// What one slice of a tick takes: small enough that the tick ends soon after
// its time is up, large enough that taking costs nothing beside rendering.
constexpr int32_t ReceiveSlice = 16 * 1024;

} // namespace

TDisplayMode TForm1::DisplayMode() const {
    return AsHex1->isChecked() ? TDisplayMode::Hex : TDisplayMode::Ascii;
}

bool TForm1::receiveTick(QDeadlineTimer Deadline) {
    // A flood would hold the window for as long as it takes to render all
    // that waits. The tick takes and renders in slices until its time is up
    // and leaves the rest on the link, where it holds the sender back and
    // goes first at the next tick. The slices render as one batch.
    TTerminalLines* lines = Memo1->Lines();
    bool shown = false;
    lines->BeginUpdate();
    try {
        QByteArray slice = Session.TakeReceived(ReceiveSlice); // counted in RxCount
        if (!slice.isEmpty()) {
            TReceiveRenderer renderer(*lines, receiveOptions(), ReceiveState);
            do {
                writeRawLog(slice);
                renderer.Render(slice);
            } while (!Deadline.hasExpired() &&
                     !(slice = Session.TakeReceived(ReceiveSlice)).isEmpty());
            renderer.Finish();
            Memo1->ScrollLines(1);
            shown = true;
        }
    } catch (const std::bad_alloc&) {
        lines->EndUpdate(); // what the view holds stays in sight
        receivedOutOfMemory();
        return false;
    }
    lines->EndUpdate();
    if (shown) {
        TickRendered = true;
        // A view held for a later frame has its status refreshed with it.
        if (!Memo1->FollowingHeld()) UpdateStatus();
        hintLfLineEnds();
    }
    return true;
}

bool TForm1::showEverythingWaiting() {
    // Before what follows, and in sight at once.
    if (Memo1->HoldFollowing(false)) UpdateStatus();
    return receiveTick(QDeadlineTimer::Forever);
}

void TForm1::receivedOutOfMemory() {
    // First the room kept for this moment, so that the box, and saving what
    // is shown, find memory.
    ReleaseMemoryReserve();
    // Every later tick would fail the same way: the link is closed once,
    // quietly (its "Disconnected" line would need memory too), and the user
    // is told once. What the view shows is kept.
    {
        const QSignalBlocker quiet(&Session);
        Session.Close();
    }
    UpdateStatus();
    ShowErrorBox(QStringLiteral("Out of memory: what arrives can no longer be shown, so the "
                                "connection has been closed."));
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
    writeLiveLog(true); // what the view showed reaches the log before it goes
    feedPlot();
    feedMerged(true);
    PlotFeed.Cleared(*Memo1->Lines());
    Memo1->Lines()->Clear();
    MergedNext = 0;
    LiveLog.Rewind();
}

void TForm1::Copy1Click() {
    Memo1->CopyToClipboard();
}

void TForm1::SaveTerminalData1Click() {
    SaveDialog1.Title = QStringLiteral("Save Terminal Data");
    if (SaveDialog1.Execute(this)) Memo1->Lines()->SaveToFile(SaveDialog1.FileName);
}

void TForm1::TimeStampsWithMilliseconds1Click() {
    // Only lines written from now on carry the new stamps.
    Features.milliseconds = TimeStampsWithMilliseconds1->isChecked();
}

TTimeStamps TForm1::TimeStamps() const {
    return TimeStampsWithMilliseconds1->isChecked() ? TTimeStamps::Milliseconds
                                                    : TTimeStamps::Seconds;
}

QByteArray TForm1::LinePrefixNow(TLineTag Tag) const {
    return LinePrefix(Tag, TimeStamps());
}

void TForm1::SetTerminalFont1Click() {
    FontDialog1.Font = Memo1->font();
    if (FontDialog1.Execute(this)) Memo1->setFont(FontDialog1.Font);
}

// Edit > Find: the find bar does the searching; the window opens it.
void TForm1::Find1Click() {
    FindBar->Open();
}
