// Varnolt start-up: the command line, the application object, the link
// session and the four windows in their order, then the event loop until the
// main window has closed.

#include "app/command_line.h"
#include "app/forms.h"
#include "connect/ConnectForm.h"
#include "platform/base/descriptors.h"
#include "platform/base/memory_reserve.h"
#include "platform/files/app_files.h"
#include "platform/files/file_names.h"
#include "platform/widgets/application.h"
#include "session/device_ports.h"
#include "terminal/window/Unit1.h"

#include <cstdio>

namespace {

// Before the application object, so that --help, --version and a bad
// argument need no display.
int refuse(const QString& error) {
    // A path in the message reads as it was given, bytes and all.
    std::fprintf(stderr, "varnolt: %s\nTry 'varnolt --help' for the options.\n",
                 EncodeFileName(error).constData());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    TCommandLine line = ParseCommandLine(CommandLineArguments(argc, argv));
    switch (line.action) {
    case TCommandLine::Action::Help:
        std::fputs(CommandLineHelp().toLocal8Bit().constData(), stdout);
        return 0;
    case TCommandLine::Action::Version:
        std::fputs(CommandLineVersion().toLocal8Bit().constData(), stdout);
        return 0;
    case TCommandLine::Action::Error:
        return refuse(line.error);
    case TCommandLine::Action::Run:
        break;
    }

    // The usual desktop limit of 1024 open files is soon reached by a server
    // with many clients; the system's hard limit is usually far higher.
    RaiseDescriptorLimit();
    // Given back when memory runs out, so that what is shown can be saved.
    HoldMemoryReserve();
    SetExeNameFromLaunch(argc > 0 ? argv[0] : nullptr);
    if (!line.device.isEmpty()) {
        const TDevicePort mapped = MapDevicePort(line.device);
        if (mapped.port == 0)
            return refuse(QStringLiteral("--device '%1': %2").arg(line.device, mapped.error));
        line.port = mapped.port;
    }

    // The arguments are the program's own, all read above: Qt gets none.
    int qtArgc = 1;
    TApplication app(qtArgc, argv);
    TForms forms;
    if (line.link != TCommandLine::Link::None)
        forms.ConnectAtFirstTick(LinkRequest(line, forms.connect().Request()));
    forms.main().show();
    // Before the first tick opens the link, so the log holds it from its
    // first line; a file that cannot be made is reported as the menu
    // reports it, and the program goes on without a log.
    if (!line.logFile.isEmpty()) forms.main().LogToFile(line.logFile);
    return app.exec();
}
