#pragma once
// Switches one developer log category on (its debug messages) and keeps what
// it writes, for as long as it lives; other messages go where they went.
// Lines may come from any thread.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

class LogCapture {
public:
    explicit LogCapture(const QString& category); // e.g. "varnolt.serial"
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // The lines that contain every one of the parts.
    QStringList linesWith(const QStringList& parts) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QString category_;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList lines_;
};
