#pragma once
// The link session and the program's four windows, created in their order:
// the session, then the main window, the connection dialog, About and Help,
// and wired together. Destroyed in the opposite order.

#include "platform/files/window_files.h"
#include "session/connection_request.h"

#include <memory>

struct TOtherWindows;
class TConnect;
class TForm1;
class TForm2;
class TForm3;
class TLinkSession;
class TPlotWindow;

class TForms {
public:
    // The program's own files: varnolt.ini and History.txt.
    TForms();
    // A window that keeps its settings and history in Files.
    explicit TForms(const TWindowFiles& Files);
    ~TForms();
    TForms(const TForms&) = delete;
    TForms& operator=(const TForms&) = delete;

    TLinkSession& session() const { return *session_; }
    TForm1& main() const { return *form1_; }
    TConnect& connect() const { return *connect_; }
    TForm2& about() const { return *form2_; }
    TForm3& help() const { return *form3_; }
    // View > Plot's window; null until it is first shown.
    TPlotWindow* plot() const { return plot_.get(); }

    // A link to open at start without the dialog: the dialog's fields are
    // set to Fields now, and the first tick, instead of showing the dialog,
    // presses its Connect. A link that does not open is reported as Connect
    // reports it, and the dialog then opens as it would have.
    void ConnectAtFirstTick(const TConnectionRequest& Fields);

    // The main window's wiring to the program's other windows: these
    // handlers replace theirs in what it was handed (an unset one is left).
    void SetOtherWindows(const TOtherWindows& More);

private:
    int showConnect();
    void showPlot();

    std::unique_ptr<TLinkSession> session_;
    std::unique_ptr<TForm1> form1_;
    TConnect* connect_ = nullptr; // the main window's child: centred on it
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm3> form3_;
    std::unique_ptr<TPlotWindow> plot_;
    bool connectUnshown_ = false;
    std::unique_ptr<TOtherWindows> windows_; // what the main window was handed
};
