#include "app/forms.h"

#include "connect/ConnectForm.h"
#include "terminal/Unit1.h"
#include "windows/About.h"
#include "windows/Unit3.h"

struct TForms::Others {
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TForm3> form3;
};

TForms::TForms() : form1_(new TForm1), others_(new Others) {
    new TConnect(form1_.get()); // centred on the main window, which owns it
    others_->form2.reset(new TForm2);
    others_->form3.reset(new TForm3);
}

TForms::~TForms() {
    others_->form3.reset();
    others_->form2.reset();
    form1_.reset();
    Connect = nullptr;
}
