#include "session/device_ports.h"

#include "platform/app_files.h"
#include "platform/comm_device.h"
#include "platform/exceptions.h"
#include "platform/file_names.h"
#include "platform/profile.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

const QByteArray Section = "Ports";

QByteArray comName(int n) {
    return "COM" + QByteArray::number(n);
}

// The path with every link resolved, by its bytes; empty when it leads nowhere.
QByteArray realPath(const QString& path) {
    char* real = ::realpath(EncodeFileName(path).constData(), nullptr);
    const QByteArray resolved(real ? real : "");
    std::free(real);
    return resolved;
}

bool sameDevice(const QString& a, const QString& b) {
    if (a == b) return true;
    const QByteArray real = realPath(a);
    return !real.isEmpty() && real == realPath(b);
}

} // namespace

QString PortDevicePath(int n) {
    if (n < 1 || n > 9) return {};
    const QByteArray name = "\\\\.\\" + comName(n);
    return DecodeFileName(comm::devicePathFor(name.constData()));
}

QString MapPortToDevice(int n, const QString& path) {
    try {
        TIniFile(SettingsFileName()).WriteString(Section, comName(n), EncodeFileName(path));
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

QString MapPortToTypedDevice(int n, const QString& typed) {
    struct stat st {};
    if (::stat(EncodeFileName(typed).constData(), &st) != 0)
        return QStringLiteral("There is no device at %1; COM%2 still leads to %3.")
            .arg(typed)
            .arg(n)
            .arg(PortDevicePath(n));
    const QString path = AbsoluteFileName(typed);
    return path == PortDevicePath(n) ? QString() : MapPortToDevice(n, path);
}

TDevicePort MapDevicePort(const QString& Device) {
    struct stat st {};
    if (::stat(EncodeFileName(Device).constData(), &st) != 0)
        return {0, QStringLiteral("there is no such device.")};
    // The settings file lives on from run to run: a relative path would lead
    // elsewhere once started from another folder.
    const QString path = AbsoluteFileName(Device);

    for (int n = 1; n <= 9; ++n)
        if (sameDevice(PortDevicePath(n), path)) return {n, {}};
    const TIniFile settings(SettingsFileName());
    for (int n = 1; n <= 9; ++n) {
        if (!settings.ReadString(Section, comName(n), QByteArray()).isEmpty()) continue;
        const QString error = MapPortToDevice(n, path);
        return error.isEmpty() ? TDevicePort{n, {}} : TDevicePort{0, error};
    }
    return {0, QStringLiteral("COM1 to COM9 all lead to other devices in the [Ports] section of "
                              "%1; free one of them.")
                   .arg(settings.FileName())};
}
