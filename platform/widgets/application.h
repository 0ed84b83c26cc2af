#pragma once
// The application object: the event loop, and the last line of the standard
// exception handler (an exception that escapes an event is shown, never fatal).

#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Makes the error box, the message dialog and the message box real windows.
void InstallWidgetDialogs();
