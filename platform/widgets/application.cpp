#include "platform/widgets/application.h"

#include "platform/dialogs.h"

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

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool result = false;
    if (!RunHandler([&] { result = QApplication::notify(receiver, event); })) return true;
    return result;
}

void InstallWidgetDialogs() {
    SetDialogHandler([](const DialogRequest& request) -> int {
        QWidget* parent = QApplication::activeWindow();
        QMessageBox box(parent);
        box.setText(request.text);
        box.setStandardButtons(QMessageBox::Ok);
        switch (request.kind) {
        case DialogRequest::ErrorBox:
            box.setWindowTitle(request.caption);
            box.setIcon(QMessageBox::Critical);
            break;
        case DialogRequest::MessageDlg:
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
        box.exec();
        return mrOk;
    });
}
