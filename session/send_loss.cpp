/*
 * Builds the line from the loss record alone: port, byte count, then a phrase chosen by cause,
 * which reads the time-out only for FlowHeld and DeviceSilent.
 */
#include "session/send_loss.h"

namespace {

// 1010 ms as "1.01 s", 1000 as "1 s", 2500 as "2.5 s".
QByteArray seconds(uint32_t ms) {
    QByteArray text = QByteArray::number(ms / 1000);
    if (const uint32_t part = ms % 1000) {
        // The padding keeps the place value: 1010 ms leaves 10, padded to 010, then trimmed to 01.
        QByteArray digits = QByteArray::number(part).rightJustified(3, '0');
        // A nonzero part has a nonzero digit, so this stops before the text is empty.
        while (digits.endsWith('0'))
            digits.chop(1);
        text += '.' + digits;
    }
    return text + " s";
}

QByteArray cause(const TSendLoss& Loss) {
    switch (Loss.cause) {
    case TSendLossCause::FlowHeld:
        return "flow control held them back for " + seconds(Loss.timeoutMs);
    case TSendLossCause::DeviceSilent:
        return "the device took nothing for " + seconds(Loss.timeoutMs);
    case TSendLossCause::Closed:
        return "the port closed before the device took them";
    case TSendLossCause::DeviceGone:
        return "the device went away";
    // Shares the return below with any value outside the enumerators.
    case TSendLossCause::QueueFull:
        break;
    }
    return "the send queue is full";
}

} // namespace

QByteArray SendLossText(const TSendLoss& Loss) {
    return "COM" + QByteArray::number(Loss.port) + ": " + QByteArray::number(Loss.bytes) +
           (Loss.bytes == 1 ? " byte" : " bytes") + " not sent - " + cause(Loss);
}
