// TForm1: how received lines end and look: View > Line Ends, ANSI Colours,
// Highlights... and Wrap Long Lines, each remembered, each off at first; and
// the status bar's one hint when the received lines end with LF alone.

#include "terminal/window/Unit1.h"

#include "platform/base/dialogs.h"
#include "platform/widgets/status_bar.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "terminal/window/highlights_dialog.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

// Each menu choice is written to Features, and receiveOptions() gathers the ones that shape
// received text each time it is called. Wrapping and highlighting are also held outside Features,
// in Memo1 and Highlighter, so the code that changes either setting updates both places.
// buildViewMenu() has to run before applyViewFeatures() and the click handlers, which use the
// actions it creates. ReceiveState outlives each renderer, and endReceivedStream() settles what it
// still holds when a stream ends.
const QString TForm1::LfHint =
    QStringLiteral("The received lines end with LF alone: View > Line Ends > LF shows each "
                   "as a line of its own");

void TForm1::buildViewMenu(QMenu* view) {
    view->addSeparator();
    QMenu* ends = view->addMenu(QStringLiteral("Line Ends"));
    auto* group = new QActionGroup(this);
    const struct {
        QAction** action;
        const char* caption;
        TLineEnds ends;
    } choices[] = {{&LineEndCr1, "CR", TLineEnds::Cr},
                   {&LineEndLf1, "LF", TLineEnds::Lf},
                   {&LineEndAny1, "CR, LF or CR LF", TLineEnds::Any}};
    for (const auto& c : choices) {
        *c.action = ends->addAction(QString::fromLatin1(c.caption));
        (*c.action)->setCheckable(true);
        // The group is exclusive by Qt's default, so ticking one action unticks the other two; the
        // code elsewhere only ever ticks.
        group->addAction(*c.action);
        // The value is captured by copy because the table is gone by the time of a click.
        // setChecked() does not emit triggered, so applying settings runs no handler.
        connect(*c.action, &QAction::triggered, this,
                [this, e = c.ends] { RunHandler([&] { LineEnd1Click(e); }); });
    }
    LineEndCr1->setChecked(true);
    AnsiColours1 = view->addAction(QStringLiteral("ANSI Colours"));
    AnsiColours1->setCheckable(true);
    Highlights1 = view->addAction(QStringLiteral("Highlights..."));
    WrapLongLines1 = view->addAction(QStringLiteral("Wrap Long Lines"));
    WrapLongLines1->setCheckable(true);
    connect(AnsiColours1, &QAction::triggered, this, Guarded(this, &TForm1::AnsiColours1Click));
    connect(Highlights1, &QAction::triggered, this, Guarded(this, &TForm1::Highlights1Click));
    connect(WrapLongLines1, &QAction::triggered, this, Guarded(this, &TForm1::WrapLongLines1Click));
}

// The menu's tick marks and the view as the settings say.
void TForm1::applyViewFeatures() {
    (Features.lineEnds == TLineEnds::Lf    ? LineEndLf1
     : Features.lineEnds == TLineEnds::Any ? LineEndAny1
                                           : LineEndCr1)
        ->setChecked(true);
    AnsiColours1->setChecked(Features.ansiColours);
    WrapLongLines1->setChecked(Features.wrapLines);
    Memo1->SetWrap(Features.wrapLines);
    Highlighter = THighlighter(Features.highlights);
}

void TForm1::LineEnd1Click(TLineEnds Ends) {
    // From the next byte on; the lines shown stay as they are.
    Features.lineEnds = Ends;
    (Ends == TLineEnds::Lf    ? LineEndLf1
     : Ends == TLineEnds::Any ? LineEndAny1
                              : LineEndCr1)
        ->setChecked(true);
    // Another message in the bar is left alone, and going back to CR keeps the hint.
    if (Ends != TLineEnds::Cr && StatusBar1->currentMessage() == LfHint) StatusBar1->clearMessage();
}

void TForm1::AnsiColours1Click() {
    // Qt flips a checkable action before it emits triggered, so this is already the new state.
    Features.ansiColours = AnsiColours1->isChecked();
}

void TForm1::WrapLongLines1Click() {
    Features.wrapLines = WrapLongLines1->isChecked();
    Memo1->SetWrap(Features.wrapLines);
}

void TForm1::Highlights1Click() {
    THighlightsDialog dialog(Features.highlights, this);
    if (dialog.exec() == QDialog::Accepted) SetHighlightRules(dialog.Rules());
}

void TForm1::SetHighlightRules(const QList<THighlightRule>& Rules) {
    Features.highlights = Rules;
    Highlighter = THighlighter(Rules);
}

TReceiveOptions TForm1::receiveOptions() const {
    // The pointer is to this form's own member, so the options must not outlive the form; null
    // stands for no rules.
    return {DisplayMode(), TimeStamps(), Features.lineEnds, Features.ansiColours,
            Highlighter.IsEmpty() ? nullptr : &Highlighter};
}

void TForm1::endReceivedStream(bool NewLink) {
    // With no escape held, the view is not touched.
    if (ReceiveState.HoldsEscape()) {
        TTerminalLines* lines = Memo1->Lines();
        lines->BeginUpdate();
        TReceiveRenderer renderer(*lines, receiveOptions(), ReceiveState);
        renderer.EndOfStream();
        renderer.Finish();
        lines->EndUpdate();
    }
    // Last, since the renderer above still works on the old link's state.
    if (NewLink) ReceiveState.NewLink();
}

void TForm1::hintLfLineEnds() {
    // Said once a run, in the status bar: the view shows what came as it came.
    if (LfHintShown || Features.lineEnds != TLineEnds::Cr || !ReceiveState.LooksLfOnly()) return;
    // Set only when the hint really shows, so a run begun with LF chosen can still give it after a
    // change to CR.
    LfHintShown = true;
    // The time is in milliseconds: 20 seconds.
    StatusBar1->showMessage(LfHint, 20000);
}
