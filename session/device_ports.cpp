#include "session/device_ports.h"

#include "platform/base/exceptions.h"
#include "platform/comm/device.h"
#include "platform/comm/remote_connect.h"
#include "platform/files/app_files.h"
#include "platform/files/file_names.h"
#include "platform/files/profile.h"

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

bool isRemote(const QString& device) {
    return comm::isRemoteName(device.toUtf8());
}

// A remote port's name as it is stored: the scheme in small letters, the
// rest as given; empty, with why, when it is no such name.
QString remoteName(const QString& typed, QString& error) {
    comm::RemoteAddress address;
    if (!comm::parseRemoteName(typed.toUtf8(), address, error)) return {};
    return QString::fromLatin1(comm::RemoteScheme) +
           typed.mid(qsizetype(sizeof comm::RemoteScheme - 1));
}

bool sameDevice(const QString& a, const QString& b) {
    if (a == b) return true;
    if (isRemote(a) || isRemote(b)) return a.compare(b, Qt::CaseInsensitive) == 0;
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
    if (isRemote(typed)) {
        QString error;
        const QString name = remoteName(typed, error);
        if (name.isEmpty())
            return QStringLiteral("%1; COM%2 still leads to %3.")
                .arg(error)
                .arg(n)
                .arg(PortDevicePath(n));
        return name == PortDevicePath(n) ? QString() : MapPortToDevice(n, name);
    }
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
    QString path;
    if (isRemote(Device)) {
        // A serial port on another machine: whether it is there is known
        // only when it opens.
        QString error;
        path = remoteName(Device, error);
        if (path.isEmpty()) return {0, error.section(QStringLiteral(": "), 1) + QLatin1Char('.')};
    } else {
        struct stat st {};
        if (::stat(EncodeFileName(Device).constData(), &st) != 0)
            return {0, QStringLiteral("there is no such device.")};
        // The settings file lives on from run to run: a relative path would
        // lead elsewhere once started from another folder.
        path = AbsoluteFileName(Device);
    }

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
