/*
 * Finds the COM number for a serial device, or gives it one. It first asks where each of the nine
 * numbers leads now, and only if none leads to the device writes a key for a free one. Keeping
 * that order stops a device from collecting a second number.
 */
#include "app/device_ports.h"

#include "platform/app_files.h"
#include "platform/comm_device.h"
#include "platform/exceptions.h"
#include "platform/profile.h"

#include <QFileInfo>

namespace {

const QByteArray Section = "Ports";

QByteArray comName(int n) {
    return "COM" + QByteArray::number(n);
}

// Equal text needs no look at the disk; otherwise links are resolved and the real files compared.
// A missing file has an empty canonical path, so two missing files do not count as the same.
bool sameDevice(const QString& a, const QString& b) {
    if (a == b) return true;
    const QString real = QFileInfo(a).canonicalFilePath();
    return !real.isEmpty() && real == QFileInfo(b).canonicalFilePath();
}

} // namespace

TDevicePort MapDevicePort(const QString& Device) {
    const QFileInfo info(Device);
    if (!info.exists())
        return {0, QStringLiteral("--device '%1': there is no such device.").arg(Device)};
    // The settings file lives on from run to run: a relative path would lead
    // elsewhere once started from another folder.
    const QString path = info.absoluteFilePath();

    for (int n = 1; n <= 9; ++n) {
        const QByteArray name = "\\\\.\\" + comName(n);
        if (sameDevice(QString::fromLocal8Bit(comm::devicePathFor(name.constData())), path))
            return {n, {}};
    }
    TIniFile settings(SettingsFileName());
    for (int n = 1; n <= 9; ++n) {
        if (!settings.ReadString(Section, comName(n), QByteArray()).isEmpty()) continue;
        try {
            settings.WriteString(Section, comName(n), path.toLocal8Bit());
        } catch (const Exception& e) {
            return {0, QStringLiteral("--device '%1': %2").arg(Device, e.Message())};
        }
        return {n, {}};
    }
    return {0, QStringLiteral("--device '%1': COM1 to COM9 all lead to other devices in the "
                              "[Ports] section of %2; free one, or give --port.")
                   .arg(Device, settings.FileName())};
}
