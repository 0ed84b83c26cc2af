#include "connect/port_devices.h"

#include "platform/base/dialogs.h"
#include "platform/comm/remote_connect.h"
#include "session/device_ports.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

namespace {

// The entry that starts a remote port's name for the user to finish.
const QString RemoteEntryText =
    QStringLiteral("Serial port on another machine (RFC 2217): type host:port");
const QString RemoteEntryData = QStringLiteral("remote");

bool isRemote(const QString& device) {
    return comm::isRemoteName(device.toUtf8());
}

} // namespace

TPortDevices::TPortDevices(QLineEdit* port, QComboBox* list, QWidget* dialog)
    : QObject(dialog), port_(port), list_(list), timer_(new QTimer(this)) {
    // Editable, so that a device the system does not list (a pty, a
    // Bluetooth or on-board port) can be typed; a typed text is never added
    // to the list as an entry of its own.
    list_->setEditable(true);
    list_->setInsertPolicy(QComboBox::NoInsert);
    list_->setCompleter(nullptr); // a path typed stays as typed, never completed to an entry
    list_->setPlaceholderText(QStringLiteral("COM1 to COM9"));
    list_->lineEdit()->setPlaceholderText(QStringLiteral("COM1 to COM9"));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &TPortDevices::Refresh);
    connect(port_, &QLineEdit::textChanged, this, &TPortDevices::fill);
    // Only a user's choice maps: filling the list in chooses nothing.
    connect(list_, &QComboBox::activated, this, &TPortDevices::choose);
    connect(port_, &QLineEdit::editingFinished, this, &TPortDevices::TakeTyped);
    connect(list_->lineEdit(), &QLineEdit::editingFinished, this, &TPortDevices::TakeTyped);
    port_->installEventFilter(this);
    list_->lineEdit()->installEventFilter(this);
    dialog->installEventFilter(this);
    fill();
}

void TPortDevices::SetSource(Source source) {
    source_ = std::move(source);
    Refresh();
}

void TPortDevices::Refresh() {
    if (list_->view()->isVisible() || typedInList()) return;
    present_ = source_();
    fill();
}

bool TPortDevices::eventFilter(QObject* watched, QEvent* event) {
    // Enter on a device typed takes it, and only that: the dialog's Connect
    // waits for the next Enter, once the user has seen where it leads.
    if (event->type() == QEvent::KeyPress && (watched == port_ || watched == list_->lineEdit())) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            (watched == port_ ? pathInPortBox() : typedInList())) {
            TakeTyped();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    // The remote entry chosen and left without a host: a user who typed
    // nothing after the scheme gets where the number leads back.
    if (event->type() == QEvent::FocusOut && watched == list_->lineEdit() && typedInList() &&
        list_->lineEdit()->text().trimmed().compare(QLatin1String(comm::RemoteScheme),
                                                    Qt::CaseInsensitive) == 0) {
        list_->lineEdit()->setModified(false);
        fill();
        return QObject::eventFilter(watched, event);
    }
    // Read only while someone can see it.
    if (watched != parent()) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Show) {
        Refresh();
        timer_->start();
    } else if (event->type() == QEvent::Hide) {
        timer_->stop();
    }
    return QObject::eventFilter(watched, event);
}

int TPortDevices::portNumber() const {
    bool ok = false;
    const int n = port_->text().toInt(&ok);
    return ok && n >= 1 && n <= 9 ? n : 0;
}

bool TPortDevices::pathInPortBox() const {
    return port_->text().contains(QLatin1Char('/'));
}

bool TPortDevices::typedInList() const {
    // Filling the list in and choosing from it set the text unmodified.
    return list_->isEditable() && list_->lineEdit()->isModified();
}

bool TPortDevices::TakeTyped() {
    if (pathInPortBox()) {
        // The box holds numbers: it gets its number back before anything is
        // said, and the path is taken for that number.
        const QString typed = port_->text().trimmed();
        const int n = lastPort_;
        port_->setText(n ? QString::number(n) : QString());
        if (n) return mapTyped(n, typed);
        // No number yet: the one that leads there already, or a free one.
        const TDevicePort mapped = MapDevicePort(typed);
        if (!mapped.port) {
            MessageDlg(QStringLiteral("%1: %2").arg(typed, mapped.error), mtError);
            return false;
        }
        port_->setText(QString::number(mapped.port));
        return true;
    }
    if (!typedInList()) return true;
    const QString typed = list_->lineEdit()->text().trimmed();
    list_->lineEdit()->setModified(false);
    if (typed.compare(QLatin1String(comm::RemoteScheme), Qt::CaseInsensitive) == 0) {
        fill(); // the remote entry chosen, and no host typed after all
        return true;
    }
    if (const int i = list_->findText(typed); i >= 0 && !typed.isEmpty()) {
        choose(i);
        return true;
    }
    const int n = portNumber();
    if (typed.isEmpty() || !n) {
        fill(); // nothing typed after all: where the number leads
        return true;
    }
    return mapTyped(n, typed);
}

bool TPortDevices::mapTyped(int n, const QString& typed) {
    const QString error = MapPortToTypedDevice(n, typed);
    fill();
    if (error.isEmpty()) return true;
    MessageDlg(error, mtError);
    return false;
}

void TPortDevices::fill() {
    const int n = portNumber();
    // The number a path typed is for: kept while the box is emptied and a
    // path typed in, forgotten for anything else.
    if (!port_->text().isEmpty() && !pathInPortBox()) lastPort_ = n;
    const QString mapped = PortDevicePath(n);
    const QSignalBlocker quiet(list_);
    list_->clear();
    int current = -1;
    const bool listed =
        std::ranges::any_of(present_, [&](const TSerialDevice& d) { return d.path == mapped; });
    if (!mapped.isEmpty() && !listed) {
        // Where the number leads now, also when nothing is there. Whether a
        // remote port is there is known only when it opens.
        list_->addItem(isRemote(mapped) || QFileInfo::exists(mapped)
                           ? mapped
                           : mapped + QStringLiteral(" (not present)"),
                       mapped);
        current = 0;
    }
    for (const TSerialDevice& device : present_) {
        list_->addItem(SerialDeviceText(device), device.path);
        if (device.path == mapped) current = list_->count() - 1;
    }
    list_->addItem(RemoteEntryText, RemoteEntryData);
    list_->setCurrentIndex(current);
    list_->setEnabled(n != 0);
    list_->setToolTip(list_->currentText());
    // The box is narrow; the list it drops down shows each entry whole.
    list_->view()->setMinimumWidth(list_->view()->sizeHintForColumn(0) + 8);
}

void TPortDevices::choose(int index) {
    const int n = portNumber();
    const QString path = list_->itemData(index).toString();
    if (path == RemoteEntryData) {
        // The scheme typed for the user, who types host:port after it and
        // leaves the list or presses Enter.
        list_->lineEdit()->setText(QLatin1String(comm::RemoteScheme));
        list_->lineEdit()->setModified(true);
        list_->lineEdit()->setFocus();
        list_->lineEdit()->end(false);
        return;
    }
    if (n != 0 && !path.isEmpty() && path != PortDevicePath(n)) {
        const QString error = MapPortToDevice(n, path);
        if (!error.isEmpty()) MessageDlg(error, mtError);
    }
    fill();
}
