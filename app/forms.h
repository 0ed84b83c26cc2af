#pragma once
// The program's four windows, created in their order: the main window, the
// connection dialog, About, Help. Destroyed in the opposite order.

#include <memory>

class TForm1;

class TForms {
public:
    TForms();
    ~TForms();
    TForm1& main() const { return *form1_; }

private:
    std::unique_ptr<TForm1> form1_;
    struct Others;
    std::unique_ptr<Others> others_;
};
