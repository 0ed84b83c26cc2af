/*
 * Runs socat as a child process to join two pseudo-terminals and plays the device on one of them.
 * The constructor stops at the first step that fails, leaving fd_ negative and the reason in
 * error_, so ok() must hold before bytes are exchanged. Received bytes pile up in received_ and
 * are not cleared, so each expectation spells out everything since the start.
 */
#include "tests/e2e/socat_pty_pair.h"

#include "tests/support/x_display.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

SocatPtyPair::SocatPtyPair(const QString& folder)
    : programSide_(QDir::cleanPath(folder + QStringLiteral("/ttyV0"))) {
    const QString deviceSide = QDir::cleanPath(folder + QStringLiteral("/ttyV1"));
    socat_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    socat_.start(QStringLiteral("socat"), {QStringLiteral("pty,rawer,link=") + programSide_,
                                           QStringLiteral("pty,rawer,link=") + deviceSide});
    if (!socat_.waitForStarted(30000)) {
        error_ = QStringLiteral("socat did not start: ") + socat_.errorString();
        return;
    }
    // A started process has not yet made its links; opening one too early would fail.
    if (!Eventually(
            [&] { return QFileInfo::exists(programSide_) && QFileInfo::exists(deviceSide); })) {
        error_ = QStringLiteral("socat made no pty pair");
        return;
    }
    // Held open from the start, so nothing the program sends is lost.
    fd_ = ::open(deviceSide.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = QStringLiteral("cannot open %1: %2").arg(deviceSide).arg(errno);
        return;
    }
    termios t{};
    if (::tcgetattr(fd_, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
}

SocatPtyPair::~SocatPtyPair() {
    if (fd_ >= 0) ::close(fd_);
    if (socat_.state() == QProcess::NotRunning) return;
    socat_.terminate();
    if (!socat_.waitForFinished(5000)) {
        socat_.kill();
        socat_.waitForFinished();
    }
}

bool SocatPtyPair::send(const QByteArray& bytes) {
    qsizetype done = 0;
    Eventually([&] {
        const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) done += n;
        // A full buffer or an interrupted call is retried; another error ends the wait early, and
        // the count below then reports failure.
        return done == bytes.size() || (n < 0 && errno != EAGAIN && errno != EINTR);
    });
    return done == bytes.size();
}

const QByteArray& SocatPtyPair::received() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        received_.append(buffer, n);
    }
    return received_;
}

bool SocatPtyPair::waitReceived(const QByteArray& expected, int timeoutMs) {
    // Waits on length, then compares all: after "xyz", three more bytes need an expectation of
    // six, and a surplus byte fails.
    return Eventually([&] { return received().size() >= expected.size(); }, timeoutMs) &&
           received() == expected;
}
