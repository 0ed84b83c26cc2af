// A tty seen from its port's thread: read in bulk, written without
// blocking, watched for a hang-up and for its name going away.
#include "platform/base/log.h"
#include "platform/comm/device.h"
#include "platform/comm/port.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace comm {
namespace {

// How often the thread looks whether the device's name is still there, busy
// or not.
constexpr auto kPathCheck = std::chrono::milliseconds(250);
// The most read from a tty at once: what its driver holds.
constexpr size_t kReadMost = 4096;

} // namespace

ssize_t Port::readDevice(char* into, size_t room) {
    return ::read(fd_, into, std::min(room, kReadMost));
}

void Port::readFailed(ssize_t result, int error) {
    hangUp(result < 0 && error != EAGAIN ? errnoError(error, "read")
                                         : ownError(ERROR_FILE_NOT_FOUND, "the device hung up"));
}

void Port::hangUp(const CommErrorInfo& cause) {
    {
        std::lock_guard lock(mutex_);
        if (!markGone()) return;
    }
    qCDebug(lcSerial).noquote() << QStringLiteral("Serial port '%1': the device went away: %2")
                                       .arg(path_, cause.describe());
}

void Port::turnDone(bool idle) {
    // Also while a flood keeps the thread awake: a name removed then (udev,
    // a by-id link moved) is noticed in time all the same.
    const auto now = std::chrono::steady_clock::now();
    if (idle || now - pathChecked_ >= kPathCheck) {
        pathChecked_ = now;
        checkPath();
    }
}

void Port::checkPath() {
    struct stat st {};
    if (::stat(devicePath_.constData(), &st) == 0 || errno != ENOENT) return;
    hangUp(errnoError(errno, "stat"));
}

DWORD Port::outputHeld() {
    return outputQueued(fd_);
}

void Port::pumpOutput() {
    bool wrote = false;
    while (!sendQueue_.empty()) {
        const QByteArrayView head = sendQueue_.head();
        // Never blocks: the descriptor is non-blocking, and what the device
        // does not take now waits for EPOLLOUT.
        const ssize_t r = ::write(fd_, head.data(), size_t(head.size()));
        if (r > 0) {
            wrote = true;
            sendQueue_.advance(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == EAGAIN) break;
        const CommErrorInfo error = errnoError(r < 0 ? errno : EIO, "write");
        qCDebug(lcSerial).noquote()
            << QStringLiteral("Serial port '%1': sending: %2").arg(path_, error.describe());
        sendQueue_.dropGone();
    }
    afterPump(wrote, !sendQueue_.empty());
}

} // namespace comm
