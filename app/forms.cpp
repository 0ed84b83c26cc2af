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

TForms::TForms()
    : session_(new TLinkSession), form1_(new TForm1(*session_)),
      connect_(new TConnect(*session_, form1_.get())), form2_(new TForm2), form3_(new TForm3) {
    // Every window and box of the program shows it.
    QApplication::setWindowIcon(VarnoltIcon());
    TConnect* dialog = connect_;
    TForm2* about = form2_.get();
    TForm3* help = form3_.get();
    form1_->SetOtherWindows({
        .ShowConnect = [this] { return showConnect(); },
        .ConnectFields = [dialog] { return dialog->Request(); },
        .WriteConnectSettings = [dialog](TIniFile& ini) { dialog->WriteSettings(ini); },
        .ShowHelp = [help] { help->ShowModal(); },
        .ShowAbout = [about] { about->ShowModal(); },
        .ShowPlot = [this] { showPlot(); },
        .PlotLines =
            [this](const std::vector<TReceivedLine>& lines, qint64 passedOver) {
                if (plot_) plot_->TakeLines(lines, passedOver);
            },
        .LinkShown =
            [this](bool inUse, const QByteArray& description) {
                if (plot_) plot_->SetLink(inUse, description);
            },
    });
}

void TForms::showPlot() {
    if (!plot_) {
        plot_ = std::make_unique<TPlotWindow>();
        // Its own window, beside the terminal: closing the terminal still
        // ends the program while the plot is open.
        plot_->setAttribute(Qt::WA_QuitOnClose, false);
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
    if (std::exchange(connectUnshown_, false)) {
        // Connect's own boxes report a failure; an exception that gets past
        // it is shown as the dialog's would be.
        connect_->setResult(mrNone);
        if (RunHandler([this] { connect_->Button2Click(); }) && connect_->result() == mrOk)
            return mrOk;
    }
    return connect_->ShowModal();
}

TForms::~TForms() {
    plot_.reset();
    form3_.reset();
    form2_.reset();
    form1_.reset(); // and the dialog with it
    session_.reset();
}
