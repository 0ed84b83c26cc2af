// TLinkSession: sending on the serial port. The port's send queue holds a
// bounded amount; a send beyond it waits here for room with the events
// served, so the window answers while a long text goes out at the device's
// pace, and every byte goes in order or is said to be lost.

#include "session/link_session.h"

#include "serial/serial32.h"
#include "session/session_log.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// How often a waiting send looks for room: the port's queue holds far more
// than the fastest line sends meanwhile.
constexpr int SendPollMs = 5;

} // namespace

void TLinkSession::sendSerial(const QByteArray& Text) {
    if (Text.isEmpty() || !FSerial->Active()) return;
    if (FSendWaiting) {
        // A send (or a close) below us on the stack waits for the port: this
        // one goes after what it holds, as far as memory for it allows.
        if (FSendBehind + Text.size() > SendHeldLimit) {
            qCDebug(lcSession) << "RS232: send of" << Text.size()
                               << "bytes refused, the queue is full";
            emit SendLost({FSerial->Port(), uint32_t(Text.size()), TSendLossCause::QueueFull, 0});
            return;
        }
        holdSend(Text);
        return;
    }
    reportSendLoss(); // the port takes nothing more until its loss is told
    holdSend(Text);
    feedSerial();
    if (FSendHeldBytes == 0) return;
    qCDebug(lcSession) << "RS232: the send queue is full," << FSendHeldBytes
                       << "bytes wait for room";
    emit SendWaits();
    waitForPort(QDeadlineTimer(QDeadlineTimer::Forever), false);
}

void TLinkSession::holdSend(const QByteArray& Text) {
    if (!FSendHeld.empty()) FSendBehind += Text.size();
    FSendHeld.push_back(Text); // shared with the caller's copy, not copied
    FSendHeldBytes += Text.size();
}

void TLinkSession::feedSerial() {
    while (!FSendHeld.empty()) {
        const QByteArray& first = FSendHeld.front();
        const uint32_t taken = FSerial->SendBytes(first.constData() + FSendHeldSent,
                                                  uint32_t(first.size() - FSendHeldSent));
        FSendHeldSent += taken;
        FSendHeldBytes -= taken;
        if (FSendHeldSent < first.size()) return; // the queue is full
        FSendHeld.pop_front();
        FSendHeldSent = 0;
        if (!FSendHeld.empty()) FSendBehind -= FSendHeld.front().size();
    }
}

uint32_t TLinkSession::dropHeld() {
    const auto held = uint32_t(FSendHeldBytes);
    FSendHeld.clear();
    FSendHeldSent = FSendHeldBytes = FSendBehind = 0;
    return held;
}

void TLinkSession::waitForPort(QDeadlineTimer Deadline, bool UntilSent) {
    const bool waiting = FSendWaiting;
    FSendWaiting = true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(SendPollMs);
    connect(&poll, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    for (;;) {
        reportSendLoss(); // a device that took nothing loses what is held too
        feedSerial();
        if (!FSerial->Active()) {
            // Closed underneath: whoever closed it said what was held; anything
            // still held is said here, never dropped unsaid.
            if (const uint32_t held = dropHeld())
                emit SendLost({FSerial->Port(), held, TSendLossCause::Closed, 0});
            break;
        }
        if (Deadline.hasExpired()) break;
        if (FSendHeldBytes == 0 && (!UntilSent || FSerial->TxWaiting() == 0)) break;
        if (loop.exec() < 0) {
            // The program is quitting: nothing more is handed over.
            if (const uint32_t held = dropHeld())
                emit SendLost({FSerial->Port(), held, TSendLossCause::Closed, 0});
            break;
        }
    }
    FSendWaiting = waiting;
}

void TLinkSession::reportSendLoss(bool DeviceLost) {
    if (!FSerial->Active()) return;
    CommSendLoss loss = FSerial->TakeSendLoss();
    const int port = FSerial->Port();
    if (loss.stalled) {
        loss.stalled += dropHeld(); // told in one line with what waited in the port
        qCDebug(lcSession) << "RS232:" << loss.stalled
                           << "bytes dropped, the device took nothing for" << loss.stallMs << "ms";
        emit SendLost({port, loss.stalled,
                       loss.flowControl ? TSendLossCause::FlowHeld : TSendLossCause::DeviceSilent,
                       loss.stallMs});
    }
    if (DeviceLost) loss.gone += dropHeld();
    if (loss.gone) {
        qCDebug(lcSession) << "RS232:" << loss.gone << "bytes lost with the device";
        emit SendLost({port, loss.gone, TSendLossCause::DeviceGone, 0});
    }
}

void TLinkSession::FinishSending() {
    if (FConnectionMode != cmRS232 || !FSerial->Active()) return;
    if (!FFinishing) {
        // A close made while this one waits (a second Disconnect, say) does
        // not wait again: it says what is left at once, below.
        FFinishing = true;
        waitForPort(QDeadlineTimer(TSerial32::SendTimeoutMs), true);
        FFinishing = false;
        // Closed meanwhile: whoever closed it said what was left.
        if (FConnectionMode != cmRS232 || !FSerial->Active()) return;
    }
    reportSendLoss();
    const uint32_t left = dropHeld() + uint32_t(FSerial->TxWaiting());
    FSerial->DiscardSend();
    if (left == 0) return;
    qCDebug(lcSession) << "RS232:" << left << "bytes not sent before the close";
    emit SendLost({FSerial->Port(), left, TSendLossCause::Closed, 0});
}
