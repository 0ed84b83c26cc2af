#pragma once
// The link session and the program's four windows, created in their order:
// the session, then the main window, the connection dialog, About and Help,
// and wired together. Destroyed in the opposite order.

#include <memory>

class TConnect;
class TForm1;
class TForm2;
class TForm3;
class TLinkSession;

class TForms {
public:
    TForms();
    ~TForms();
    TForms(const TForms&) = delete;
    TForms& operator=(const TForms&) = delete;

    TLinkSession& session() const { return *session_; }
    TForm1& main() const { return *form1_; }
    TConnect& connect() const { return *connect_; }
    TForm2& about() const { return *form2_; }
    TForm3& help() const { return *form3_; }

private:
    std::unique_ptr<TLinkSession> session_;
    std::unique_ptr<TForm1> form1_;
    TConnect* connect_ = nullptr; // the main window's child: centred on it
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm3> form3_;
};
