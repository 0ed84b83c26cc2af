/*
 * Sets up the widget side of the program: font substitutes, a guard around event delivery and the
 * message boxes. The constructor installs a handler that turns a DialogRequest into a modal
 * QMessageBox and the button pressed into an mr code. Events pass through notify, also those
 * delivered while such a box is open, so other handlers can run before the box returns its answer.
 */
#include "platform/widgets/application.h"

#include "platform/base/dialogs.h"

#include <QMessageBox>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The windows' design fonts, where the system has none by their names:
    // metric-compatible ones first, so texts fit their designed places.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    QFont::insertSubstitutions(QStringLiteral("Terminal"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("Courier New")});
    InstallWidgetDialogs();
}

// Qt does not support exceptions thrown through its event loop, so each delivery runs inside
// RunHandler. When that returns false, result was not set by a completed delivery, and the event
// is reported as handled.
bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool result = false;
    if (!RunHandler([&] { result = QApplication::notify(receiver, event); })) return true;
    return result;
}

void InstallWidgetDialogs() {
    SetDialogHandler([](const DialogRequest& request) -> int {
        // Null when no window of the program is active; the box then stands on its own.
        QWidget* parent = QApplication::activeWindow();
        QMessageBox box(parent);
        box.setText(request.text);
        box.setStandardButtons(QMessageBox::Ok);
        // Other kinds, and a MessageDlg with exactly mbOK, keep the single Ok button set above.
        // The buttons are bit flags: mbYes | mbNo passes two of the tests below and gives a box
        // with Yes and No.
        if (request.kind == DialogRequest::MessageDlg && request.buttons != mbOK) {
            QMessageBox::StandardButtons buttons;
            if (request.buttons & mbOK) buttons |= QMessageBox::Ok;
            if (request.buttons & mbRetry) buttons |= QMessageBox::Retry;
            if (request.buttons & mbIgnore) buttons |= QMessageBox::Ignore;
            if (request.buttons & mbYes) buttons |= QMessageBox::Yes;
            if (request.buttons & mbNo) buttons |= QMessageBox::No;
            box.setStandardButtons(buttons);
            // Escape answers no: nothing is given up by it.
            if (request.buttons & mbNo) box.setEscapeButton(QMessageBox::No);
            // Escape or the close box asks again rather than giving something up.
            if (request.buttons & mbRetry) {
                box.setDefaultButton(QMessageBox::Retry);
                // Set after the No case, so in a box with both buttons Escape means Retry.
                box.setEscapeButton(QMessageBox::Retry);
            }
        }
        switch (request.kind) {
        case DialogRequest::ErrorBox:
            box.setWindowTitle(request.caption);
            box.setIcon(QMessageBox::Critical);
            break;
        case DialogRequest::MessageDlg:
            // A MessageDlg takes its title from its type and ignores request.caption; a type other
            // than the three named counts as a question, here and for the icon.
            box.setWindowTitle(request.type == mtError         ? QStringLiteral("Error")
                               : request.type == mtWarning     ? QStringLiteral("Warning")
                               : request.type == mtInformation ? QStringLiteral("Information")
                                                               : QStringLiteral("Confirm"));
            box.setIcon(request.type == mtError         ? QMessageBox::Critical
                        : request.type == mtWarning     ? QMessageBox::Warning
                        : request.type == mtInformation ? QMessageBox::Information
                                                        : QMessageBox::Question);
            break;
        case DialogRequest::MessageBox:
            box.setWindowTitle(request.caption);
            box.setIcon(QMessageBox::NoIcon);
            break;
        }
        // Blocks the caller in a nested event loop until the box closes.
        switch (box.exec()) {
        case QMessageBox::Retry:
            return mrRetry;
        case QMessageBox::Ignore:
            return mrIgnore;
        case QMessageBox::Yes:
            return mrYes;
        case QMessageBox::No:
            return mrNo;
        // Ok lands here, as does Escape in a box whose only button is Ok.
        default:
            return mrOk;
        }
    });
}
