/*
 * Builds the pick list of serial devices and the text of its entries. SerialDevicesPresent feeds
 * the ports Qt reports and the by-id folder into SerialDeviceList, which works only from its
 * arguments and the file system. A device with a by-id link appears twice, once under the link and
 * once under its own path, and SerialDeviceText tells the two apart.
 */
#include "platform/devices/serial_devices.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>

namespace {

// ttyS10 after ttyS2: the name's letters, then its number by value.
bool nameOrder(const QString& a, const QString& b) {
    // The lazy first group leaves all trailing digits to the second: ttyS10 splits into ttyS and
    // 10. A name without a number counts as 0.
    static const QRegularExpression tail(QStringLiteral("^(.*?)(\\d*)$"));
    const auto ma = tail.match(a), mb = tail.match(b);
    if (ma.captured(1) != mb.captured(1)) return ma.captured(1) < mb.captured(1);
    return ma.captured(2).toULongLong() < mb.captured(2).toULongLong();
}

TSerialDevice entry(const QString& path, const TSerialPortFound& port) {
    return {path, port.path, port.maker, port.model, port.serialNumber};
}

} // namespace

QList<TSerialPortFound> SystemSerialPorts() {
    QList<TSerialPortFound> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append(
            {info.systemLocation(), info.manufacturer(), info.description(), info.serialNumber()});
    return ports;
}

QList<TSerialDevice> SerialDeviceList(const QList<TSerialPortFound>& ports,
                                      const QString& byIdFolder) {
    QList<TSerialDevice> list;
    // QDir::System is needed because device nodes, and links to them, are not regular files.
    const QFileInfoList links =
        QDir(byIdFolder)
            .entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        const QString target = link.canonicalFilePath();
        // Both sides are resolved, since a link's target and the reported path may spell the same
        // device differently.
        const auto port = std::ranges::find_if(ports, [&](const TSerialPortFound& p) {
            return QFileInfo(p.path).canonicalFilePath() == target;
        });
        // A dangling link resolves to an empty path, and so does a port whose node is missing;
        // without the first test those two would match.
        if (!target.isEmpty() && port != ports.end())
            list.append(entry(link.absoluteFilePath(), *port));
    }
    QList<TSerialPortFound> own = ports;
    std::ranges::sort(own, nameOrder, [](const TSerialPortFound& p) { return p.path; });
    for (const TSerialPortFound& port : own)
        list.append(entry(port.path, port));
    return list;
}

QList<TSerialDevice> SerialDevicesPresent() {
    return SerialDeviceList(SystemSerialPorts(), QStringLiteral("/dev/serial/by-id"));
}

QString SerialDeviceText(const TSerialDevice& Device) {
    QString text = Device.path;
    // Drops empty and blank parts, so a missing maker leaves no stray space before the model.
    const QString name =
        QStringList{Device.maker, Device.model}.filter(QRegularExpression("\\S")).join(' ');
    QStringList about;
    if (!name.isEmpty()) about << name;
    if (!Device.serialNumber.isEmpty()) about << QStringLiteral("serial ") + Device.serialNumber;
    if (!about.isEmpty()) text += QStringLiteral(" - ") + about.join(QStringLiteral(", "));
    if (Device.path != Device.device) text += QStringLiteral(" (") + Device.device + ')';
    return text;
}
