/*
 * Takes over Qt's process-wide message handler while a capture object lives: messages of the
 * chosen category are stored under a mutex, and the others go on to the handler that was there
 * before. The static handler finds its object through one global pointer, so one capture can be
 * active at a time.
 */
#include "tests/support/log_capture.h"

#include <QLoggingCategory>

#include <atomic>

namespace {

std::atomic<LogCapture*> active{nullptr};

} // namespace

LogCapture::LogCapture(const QString& category) : category_(category) {
    active = this;
    previous_ = qInstallMessageHandler(&LogCapture::handle);
    QLoggingCategory::setFilterRules(category + QStringLiteral(".debug=true"));
}

LogCapture::~LogCapture() {
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous_);
    active = nullptr;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    LogCapture* capture = active;
    if (capture && context.category && capture->category_ == QLatin1String(context.category)) {
        std::lock_guard lock(capture->mutex_);
        capture->lines_ << message;
        return;
    }
    if (capture && capture->previous_) capture->previous_(type, context, message);
}

QStringList LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

QStringList LogCapture::linesWith(const QStringList& parts) const {
    QStringList found;
    // lines() hands back a copy made under the lock, so the search itself does not hold up threads
    // that log.
    for (const QString& line : lines()) {
        bool all = true;
        for (const QString& part : parts)
            all = all && line.contains(part);
        if (all) found << line;
    }
    return found;
}
