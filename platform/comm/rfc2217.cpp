#include "platform/comm/rfc2217.h"

#include <utility>

namespace comm::rfc2217 {

using telnet::Options;

namespace {

QByteArray byteValue(uint8_t value) {
    return QByteArray(1, char(value));
}

uint8_t parityCode(char parity) {
    switch (parity) {
    case 'O':
        return 2;
    case 'E':
        return 3;
    case 'M':
        return 4;
    case 'S':
        return 5;
    default:
        return 1;
    }
}

} // namespace

Client::Client() {
    // Data both ways in binary, no go-aheads, and the serial port's control.
    // A server's WILL COM-PORT-OPTION is taken too: some servers offer it
    // that way round besides answering ours.
    for (const uint8_t option : {telnet::OptBinary, telnet::OptSuppressGoAhead}) {
        options_.acceptOurs(option, true);
        options_.acceptPeers(option, true);
    }
    options_.acceptOurs(telnet::OptComPort, true);
    options_.acceptPeers(telnet::OptComPort, false);
}

QByteArray Client::start() {
    return options_.start();
}

void Client::receive(const char* bytes, size_t count, QByteArray& data) {
    data_ = &data;
    decoder_.feed(bytes, count, *this);
    data_ = nullptr;
}

QByteArray Client::takeOutput() {
    return std::exchange(output_, QByteArray());
}

void Client::encode(const char* bytes, size_t count, QByteArray& wire) const {
    telnet::appendData(wire, bytes, count, options_.ours(telnet::OptBinary) == Options::State::Yes);
}

bool Client::controlDecided() const {
    return options_.ours(telnet::OptComPort) != Options::State::Asked;
}

bool Client::control() const {
    return options_.ours(telnet::OptComPort) == Options::State::Yes;
}

void Client::telnetData(const char* bytes, size_t count) {
    data_->append(bytes, qsizetype(count));
}

void Client::telnetOption(uint8_t verb, uint8_t option) {
    telnetSeen_ = true;
    output_ += options_.receive(verb, option);
    decoder_.setPeerBinary(options_.peers(telnet::OptBinary) == Options::State::Yes);
    // The line errors are reported only when asked for (the mask starts at
    // 0); the modem lines are, unasked.
    if (control() && !masksSent_) {
        masksSent_ = true;
        send(SetLineStateMask, byteValue(LineErrors));
    }
}

void Client::telnetSubnegotiation(uint8_t option, const QByteArray& body) {
    if (option != telnet::OptComPort || body.isEmpty()) return;
    const uint8_t code = uint8_t(body.front());
    const QByteArray value = body.mid(1);
    if (code > ServerOffset)
        answer(uint8_t(code - ServerOffset), value);
    else
        command(code, value); // a server that leaves out the offset
}

void Client::command(uint8_t code, const QByteArray& value) {
    switch (code) {
    case NotifyLineState:
        if (!value.isEmpty()) lineErrors_ |= uint8_t(value.front()) & LineErrors;
        break;
    case NotifyModemState:
        if (!value.isEmpty()) {
            modemState_ = uint8_t(value.front());
            modemKnown_ = true;
        }
        break;
    case FlowControlSuspend:
        suspended_ = true;
        break;
    case FlowControlResume:
        suspended_ = false;
        break;
    default: // a client's command, or one we never asked for
        break;
    }
}

void Client::answer(uint8_t code, const QByteArray& value) {
    if (code < SetBaudRate || code > SetControl) {
        command(code, value);
        return;
    }
    if (value.isEmpty()) return;
    const uint8_t first = uint8_t(value.front());
    switch (code) {
    case SetBaudRate:
        if (value.size() >= 4) {
            const uint32_t rate = uint32_t(uint8_t(value[0])) << 24 |
                                  uint32_t(uint8_t(value[1])) << 16 |
                                  uint32_t(uint8_t(value[2])) << 8 | uint32_t(uint8_t(value[3]));
            if (rate > 0) inEffect_.baud = rate;
            settle(code);
        }
        break;
    case SetDataSize:
        if (first >= 5 && first <= 8) inEffect_.dataBits = first;
        settle(code);
        break;
    case SetParity:
        if (first >= 1 && first <= 5) inEffect_.parity = "NOEMS"[first - 1];
        settle(code);
        break;
    case SetStopSize:
        if (first >= 1 && first <= 3) inEffect_.twoStopBits = first != 1;
        settle(code);
        break;
    case SetControl:
        // One answer code for every SET-CONTROL: its value tells which.
        if (first >= OutboundNone && first <= OutboundHardware) {
            inEffect_.ctsFlow = first == OutboundHardware;
            inEffect_.xonOut = first == OutboundXonXoff;
            // A server that keeps XON/XOFF off outbound and says nothing of
            // inbound keeps it off there too: a serial port holds both alike.
            if (!inboundAnswered_ && first != OutboundXonXoff) inEffect_.xonIn = false;
            settle(code);
        } else if (first == InboundNone || first == InboundXonXoff) {
            // Some servers answer an inbound XON/XOFF they took with another
            // code (ser2net says hardware): only these two are believed.
            inEffect_.xonIn = first == InboundXonXoff;
            inboundAnswered_ = true;
        }
        break;
    }
}

void Client::settle(uint8_t code) {
    anyAnswer_ = true;
    awaited_ &= ~(1u << code);
}

void Client::askLine(const LineSettings& line) {
    if (!control()) return;
    inEffect_ = line;
    awaited_ = 0;
    inboundAnswered_ = false;
    const uint32_t rate = line.baud;
    const char rateBytes[] = {char(rate >> 24), char(rate >> 16), char(rate >> 8), char(rate)};
    send(SetBaudRate, QByteArray(rateBytes, 4));
    send(SetDataSize, byteValue(line.dataBits));
    send(SetParity, byteValue(parityCode(line.parity)));
    send(SetStopSize, byteValue(line.twoStopBits ? 2 : 1));
    send(SetControl, byteValue(line.ctsFlow  ? OutboundHardware
                               : line.xonOut ? OutboundXonXoff
                                             : OutboundNone));
    // Inbound flow control last, unawaited: not every server answers it,
    // and one that sets XON/XOFF both ways at the outbound command (ser2net)
    // tells the truth of inbound only after it.
    const bool inboundXon = line.xonIn && !line.ctsFlow;
    if (inboundXon || inboundXon_)
        send(SetControl, byteValue(inboundXon ? InboundXonXoff : InboundNone));
    inboundXon_ = inboundXon;
    awaited_ = 1u << SetBaudRate | 1u << SetDataSize | 1u << SetParity | 1u << SetStopSize |
               1u << SetControl;
}

void Client::setDtr(bool on) {
    if (control()) send(SetControl, byteValue(on ? DtrOn : DtrOff));
}

void Client::setRts(bool on) {
    if (control()) send(SetControl, byteValue(on ? RtsOn : RtsOff));
}

void Client::setBreak(bool on) {
    if (control()) send(SetControl, byteValue(on ? BreakOn : BreakOff));
}

void Client::purge(bool receive, bool transmit) {
    if (!control() || (!receive && !transmit)) return;
    send(PurgeData, byteValue((receive ? PurgeReceive : 0) | (transmit ? PurgeTransmit : 0)));
}

void Client::send(uint8_t code, const QByteArray& value) {
    output_ += telnet::subnegotiation(telnet::OptComPort, QByteArray(1, char(code)) + value);
}

uint8_t Client::takeLineErrors() {
    return std::exchange(lineErrors_, uint8_t(0));
}

} // namespace comm::rfc2217
