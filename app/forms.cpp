/*
 * Creates the session and the windows and connects them through a table of handlers,
 * TOtherWindows, which the main window calls to reach the others. The constructor fills the table
 * with handlers of its own; SetOtherWindows replaces or adds some and hands the table over again.
 * The plot window is made when first asked for, so the handlers that feed it must cope with its
 * absence.
 */
#include "app/forms.h"

#include "app/app_icon.h"
#include "connect/ConnectForm.h"
#include "platform/base/dialogs.h"
#include "platform/files/profile.h"
#include "plot/plot_window.h"
#include "session/link_session.h"
#include "terminal/window/Unit1.h"
#include "windows/About.h"
#include "windows/Unit3.h"

#include <QApplication>
#include <utility>

TForms::TForms() : TForms(ProgramWindowFiles()) {}

TForms::TForms(const TWindowFiles& Files)
    : session_(new TLinkSession), form1_(new TForm1(*session_, Files)),
      connect_(new TConnect(*session_, Files.settings, form1_.get())), form2_(new TForm2),
      form3_(new TForm3), windows_(new TOtherWindows) {
    // Every window and box of the program shows it.
    QApplication::setWindowIcon(VarnoltIcon());
    TForm1* form = form1_.get();
    // The handlers hold bare pointers to the windows and to this object, so they must not be
    // called once those are gone.
    session_->SetOwnerName([form] { return form->windowTitle(); });
    TConnect* dialog = connect_;
    TForm2* about = form2_.get();
    TForm3* help = form3_.get();
    TOtherWindows& w = *windows_;
    w.ShowConnect = [this] { return showConnect(); };
    w.ConnectFields = [dialog] { return dialog->Request(); };
    w.WriteConnectSettings = [dialog](TIniFile& ini) { dialog->WriteSettings(ini); };
    w.ShowHelp = [help] { help->ShowModal(); };
    w.ShowAbout = [about] { about->ShowModal(); };
    w.ShowPlot = [this] { showPlot(); };
    // Lines that arrive before the plot has first been shown are not kept for it here.
    w.PlotLines = [this](const std::vector<TReceivedLine>& lines, qint64 passedOver) {
        if (plot_) plot_->TakeLines(lines, passedOver);
    };
    w.LinkShown = [this](bool inUse, const QByteArray& description) {
        if (plot_) plot_->SetLink(inUse, description);
    };
    form1_->SetOtherWindows(*windows_);
}

void TForms::SetOtherWindows(const TOtherWindows& More) {
    TOtherWindows& w = *windows_;
    auto take = [](auto& into, const auto& from) {
        if (from) into = from;
    };
    take(w.NewWindow, More.NewWindow);
    take(w.WindowCaptions, More.WindowCaptions);
    take(w.WindowIndex, More.WindowIndex);
    take(w.ShowWindow, More.ShowWindow);
    take(w.RenameProfile, More.RenameProfile);
    take(w.ShowMerged, More.ShowMerged);
    take(w.ExitProgram, More.ExitProgram);
    take(w.Saving, More.Saving);
    take(w.Closed, More.Closed);
    take(w.LinesWritten, More.LinesWritten);
    take(w.ReceivePacing, More.ReceivePacing);
    if (More.LinkShown) {
        // The plot keeps hearing of the link too.
        auto plot = w.LinkShown;
        // Both handlers are copied. A reference to w.LinkShown would make the new handler call
        // itself once it is stored there.
        auto more = More.LinkShown;
        w.LinkShown = [plot, more](bool inUse, const QByteArray& description) {
            plot(inUse, description);
            more(inUse, description);
        };
    }
    form1_->SetOtherWindows(w);
}

void TForms::showPlot() {
    if (!plot_) {
        plot_ = std::make_unique<TPlotWindow>();
        // Its own window, beside the terminal: closing the terminal still
        // ends the program while the plot is open.
        plot_->setAttribute(Qt::WA_QuitOnClose, false);
        // The click is connected only when the window is created; doing it at each show would
        // repeat the call.
        TForm1* form = form1_.get();
        QObject::connect(plot_.get(), &TPlotWindow::LineClicked, form,
                         [form](qint64 number) { form->ShowReceivedLine(number); });
    }
    plot_->show();
    plot_->raise();
    plot_->activateWindow();
}

void TForms::ConnectAtFirstTick(const TConnectionRequest& Fields) {
    connect_->SetRequest(Fields);
    connectUnshown_ = true;
}

int TForms::showConnect() {
    // The flag is cleared before the attempt, so this path is taken once and later calls go
    // straight to the dialog.
    if (std::exchange(connectUnshown_, false)) {
        // Connect's own boxes report a failure; an exception that gets past
        // it is shown as the dialog's would be.
        connect_->setResult(mrNone);
        // The result was reset above, so an mrOk left from before cannot pass for success.
        if (RunHandler([this] { connect_->Button2Click(); }) && connect_->result() == mrOk)
            return mrOk;
    }
    return connect_->ShowModal();
}

TForms::~TForms() {
    // The session goes last because the main window and the dialog were built on a reference to
    // it. The handler table outlives the windows, as members are destroyed only after this body.
    plot_.reset();
    form3_.reset();
    form2_.reset();
    form1_.reset(); // and the dialog with it
    session_.reset();
}
