/*
 * Turns parsed links into windows: each link becomes a connection request that its window opens at
 * the first tick, and the window is shown at once. A device has to become a port number before its
 * request is made. OpenHandedOverWindows sees to that itself, while OpenStartWindows maps nothing
 * and takes the line as MapCommandLineDevices left it.
 */
#include "app/start_windows.h"

#include "app/window_sets.h"
#include "connect/ConnectForm.h"
#include "platform/base/dialogs.h"
#include "session/device_ports.h"
#include "terminal/window/Unit1.h"

#include <QDir>

namespace {

// An empty result means success, also for a link without a device, whose port stays as it was.
// Port 0 from MapDevicePort stands for failure.
QString mapDevice(TCommandLine& link) {
    if (link.device.isEmpty()) return QString();
    const TDevicePort mapped = MapDevicePort(link.device);
    if (mapped.port == 0) return QStringLiteral("--device '%1': %2").arg(link.device, mapped.error);
    link.port = mapped.port;
    return QString();
}

void connectAndShow(TForms& forms, const TCommandLine& link, const QString& logFile) {
    forms.ConnectAtFirstTick(LinkRequest(link, forms.connect().Request()));
    forms.main().show();
    // Before the first tick opens the link, so the log holds it from its
    // first line; a file that cannot be made is reported as the menu
    // reports it, and the window goes on without a log.
    if (!logFile.isEmpty()) forms.main().LogToFile(logFile);
}

} // namespace

QString MapCommandLineDevices(TCommandLine& Line) {
    if (QString error = mapDevice(Line); !error.isEmpty()) return error;
    for (TCommandLine& link : Line.more)
        if (QString error = mapDevice(link); !error.isEmpty()) return error;
    return QString();
}

void OpenStartWindows(TWindowSets& Sets, const TCommandLine& Line) {
    if (Line.link == TCommandLine::Link::None) {
        Sets.OpenLastWindows();
        // front() needs a window: OpenLastWindows opens the program's window when nothing else was
        // opened.
        if (!Line.logFile.isEmpty()) Sets.Windows().front()->main().LogToFile(Line.logFile);
        return;
    }
    connectAndShow(Sets.OpenProgramWindow(), Line, Line.logFile);
    for (const TCommandLine& link : Line.more)
        connectAndShow(Sets.OpenProfileWindow(), link, QString());
}

void OpenHandedOverWindows(TWindowSets& Sets, TCommandLine Line, const QString& WorkingFolder) {
    // A relative device is where the second start was.
    auto fromThere = [&](TCommandLine& link) {
        // With the working folder /dev, "ttyUSB0" becomes "/dev/ttyUSB0"; an absolute path stays,
        // and so does text with "://", which is no path.
        if (!link.device.isEmpty() && !link.device.contains(QStringLiteral("://")))
            link.device = QDir(WorkingFolder).absoluteFilePath(link.device);
    };
    fromThere(Line);
    for (TCommandLine& link : Line.more)
        fromThere(link);
    // Mapping comes after the paths are made absolute and before any window opens, so one bad
    // device among several links opens none of them.
    if (const QString error = MapCommandLineDevices(Line); !error.isEmpty()) {
        ShowErrorBox(error);
        return;
    }
    const QString log =
        Line.logFile.isEmpty() ? QString() : QDir(WorkingFolder).absoluteFilePath(Line.logFile);
    if (Line.link == TCommandLine::Link::None) {
        TForms& forms = Sets.OpenProfileWindow();
        forms.main().show();
        forms.main().raise();
        forms.main().activateWindow();
        if (!log.isEmpty()) forms.main().LogToFile(log);
        return;
    }
    connectAndShow(Sets.OpenProfileWindow(), Line, log);
    for (const TCommandLine& link : Line.more)
        connectAndShow(Sets.OpenProfileWindow(), link, QString());
}
