#include "app/forms.h"

#include "app/app_icon.h"
#include "connect/ConnectForm.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "session/link_session.h"
#include "terminal/Unit1.h"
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
    });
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
    form3_.reset();
    form2_.reset();
    form1_.reset(); // and the dialog with it
    session_.reset();
}
