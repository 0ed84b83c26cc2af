#include "app/forms.h"

#include "connect/ConnectForm.h"
#include "platform/profile.h"
#include "session/link_session.h"
#include "terminal/Unit1.h"
#include "windows/About.h"
#include "windows/Unit3.h"

TForms::TForms()
    : session_(new TLinkSession), form1_(new TForm1(*session_)),
      connect_(new TConnect(*session_, form1_.get())), form2_(new TForm2), form3_(new TForm3) {
    TConnect* dialog = connect_;
    TForm2* about = form2_.get();
    TForm3* help = form3_.get();
    form1_->SetOtherWindows({
        .ShowConnect = [dialog] { return dialog->ShowModal(); },
        .ConnectFields = [dialog] { return dialog->Request(); },
        .WriteConnectSettings = [dialog](TIniFile& ini) { dialog->WriteSettings(ini); },
        .ShowHelp = [help] { help->ShowModal(); },
        .ShowAbout = [about] { about->ShowModal(); },
    });
}

TForms::~TForms() {
    form3_.reset();
    form2_.reset();
    form1_.reset(); // and the dialog with it
    session_.reset();
}
