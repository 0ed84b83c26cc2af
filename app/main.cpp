// Varnolt start-up: the command line, a hand-over to the program already
// running from this folder, the application object and the windows the start
// asks for, then the event loop until the last main window has closed.

#include "app/command_line.h"
#include "app/program_door.h"
#include "app/start_windows.h"
#include "app/window_sets.h"
#include "platform/base/descriptors.h"
#include "platform/base/memory_reserve.h"
#include "platform/files/app_files.h"
#include "platform/files/file_names.h"
#include "platform/widgets/application.h"

#include <QDir>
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
    // A device that is not there is refused here, whatever runs already.
    if (const QString error = MapCommandLineDevices(line); !error.isEmpty()) return refuse(error);
    // A program already running from this folder opens the windows asked
    // for; this start ends there.
    const QStringList arguments = CommandLineArguments(argc, argv);
    if (!line.newInstance &&
        TProgramDoor::HandOver({QDir::currentPath(), arguments.isEmpty()
                                                         ? QStringList{QStringLiteral("varnolt")}
                                                         : arguments}))
        return 0;

    // The arguments are the program's own, all read above: Qt gets none.
    int qtArgc = 1;
    TApplication app(qtArgc, argv);
    TWindowSets windows;
    TProgramDoor door;
    // A program of its own (--new-instance) leaves the door to the first.
    if (!line.newInstance) door.Listen();
    door.SetOpenRequested([&windows](const TOpenRequest& request) {
        const TCommandLine handed = ParseCommandLine(request.arguments);
        if (handed.action == TCommandLine::Action::Run)
            OpenHandedOverWindows(windows, handed, request.workingFolder);
    });
    OpenStartWindows(windows, line);
    return app.exec();
}
