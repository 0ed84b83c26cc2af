#pragma once
// Every box the program shows to the user goes through here: the standard
// error box of the exception handler, the message dialog and the message box.
// The window layer installs the real boxes; tests install a capture.

#include <QString>
#include <functional>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// The buttons of a message dialog, combined with |; each answers with its
// modal result (mbRetry with mrRetry, ...).
enum TMsgDlgButtons : int { mbOK = 1, mbRetry = 2, mbIgnore = 4, mbYes = 8, mbNo = 16 };

struct DialogRequest {
    enum Kind { ErrorBox, MessageDlg, MessageBox } kind = ErrorBox;
    QString text;
    QString caption; // MessageBox only; the others use their own
    TMsgDlgType type = mtError;
    int buttons = mbOK; // MessageDlg only; the others have OK alone
};

using DialogHandler = std::function<int(const DialogRequest&)>;

// Installs a handler and returns the one it replaces. Without any handler a
// box is written to stderr and answered with mrOk.
DialogHandler SetDialogHandler(DialogHandler handler);

// A modal message dialog ("Error" caption for mtError) with the buttons
// given; the modal result of the one pressed.
int MessageDlg(const QString& text, TMsgDlgType type, int buttons = mbOK);
// A modal message box with one OK button and no icon.
int MessageBox(const QString& text, const QString& caption);
// The standard exception handler's error box.
void ShowErrorBox(const QString& text);

// The standard exception handler: call from inside a catch block. Shows the
// current exception's message in the error box; the program goes on.
void HandleException();
// The message the error box shows for the current exception (call from
// inside a catch block).
QString CurrentExceptionMessage();

// Runs an event handler; an exception that escapes it goes to the standard
// exception handler. Returns false when one did.
template <class F> bool RunHandler(F&& handler) {
    try {
        handler();
        return true;
    } catch (...) {
        HandleException();
        return false;
    }
}

// An event handler bound to its object and run by RunHandler, for connecting
// to signals: connect(button, &QPushButton::clicked, Guarded(this, &TForm1::Button2Click)).
template <class T> auto Guarded(T* object, void (T::*method)()) {
    return [object, method] { RunHandler([&] { (object->*method)(); }); };
}

// The application title (the text of the task-bar button).
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);
