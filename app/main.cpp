// Varnolt start-up: the application object, the link session and the four
// windows in their order, then the event loop until the main window has closed.

#include "app/forms.h"
#include "platform/app_files.h"
#include "platform/widgets/application.h"
#include "terminal/Unit1.h"

int main(int argc, char** argv) {
    SetExeNameFromLaunch(argc > 0 ? argv[0] : nullptr);
    TApplication app(argc, argv);
    TForms forms;
    forms.main().show();
    return app.exec();
}
