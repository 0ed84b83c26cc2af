#include "connect/port_devices.h"

#include "platform/dialogs.h"
#include "session/device_ports.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

TPortDevices::TPortDevices(QLineEdit* port, QComboBox* list, QWidget* dialog)
    : QObject(dialog), port_(port), list_(list), timer_(new QTimer(this)) {
    list_->setPlaceholderText(QStringLiteral("COM1 to COM9"));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &TPortDevices::Refresh);
    connect(port_, &QLineEdit::textChanged, this, &TPortDevices::fill);
    // Only a user's choice maps: filling the list in chooses nothing.
    connect(list_, &QComboBox::activated, this, &TPortDevices::choose);
    dialog->installEventFilter(this);
    fill();
}

void TPortDevices::SetSource(Source source) {
    source_ = std::move(source);
    Refresh();
}

void TPortDevices::Refresh() {
    if (list_->view()->isVisible()) return;
    present_ = source_();
    fill();
}

bool TPortDevices::eventFilter(QObject* watched, QEvent* event) {
    // Read only while someone can see it.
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

void TPortDevices::fill() {
    const int n = portNumber();
    const QString mapped = PortDevicePath(n);
    const QSignalBlocker quiet(list_);
    list_->clear();
    int current = -1;
    const bool listed =
        std::ranges::any_of(present_, [&](const TSerialDevice& d) { return d.path == mapped; });
    if (!mapped.isEmpty() && !listed) {
        // Where the number leads now, also when nothing is there.
        list_->addItem(
            QFileInfo::exists(mapped) ? mapped : mapped + QStringLiteral(" (not present)"), mapped);
        current = 0;
    }
    for (const TSerialDevice& device : present_) {
        list_->addItem(SerialDeviceText(device), device.path);
        if (device.path == mapped) current = list_->count() - 1;
    }
    list_->setCurrentIndex(current);
    list_->setEnabled(n != 0);
    list_->setToolTip(list_->currentText());
    // The box is narrow; the list it drops down shows each entry whole.
    list_->view()->setMinimumWidth(list_->view()->sizeHintForColumn(0) + 8);
}

void TPortDevices::choose(int index) {
    const int n = portNumber();
    const QString path = list_->itemData(index).toString();
    if (n != 0 && !path.isEmpty() && path != PortDevicePath(n)) {
        const QString error = MapPortToDevice(n, path);
        if (!error.isEmpty()) MessageDlg(error, mtError);
    }
    fill();
}
