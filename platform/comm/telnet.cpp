/*
 * Runs the peer's bytes through a state machine and builds the bytes that go back. feed keeps its
 * position in members, so a piece may end inside a command; data goes to the sink in runs straight
 * from the caller's buffer, while a subnegotiation is gathered in sub_ until its IAC SE. Options
 * holds a state per option and side, which start and receive move on. Nothing here links the two:
 * whoever gets telnetOption has to hand it to Options::receive and send the reply.
 */
#include "platform/comm/telnet.h"

#include <cstring>

namespace comm::telnet {

void Decoder::feed(const char* bytes, size_t count, Sink& sink) {
    const char* p = bytes;
    const char* const end = bytes + count;
    while (p < end) {
        switch (state_) {
        case State::Data: {
            if (afterCr_) {
                // The flag covers just the one byte after a CR, even when that byte opens the next
                // piece.
                afterCr_ = false;
                if (*p == '\0') { // CR NUL from a peer not in binary: a bare CR
                    ++p;
                    break;
                }
            }
            // The longest run up to the next IAC goes in one piece.
            const char* stop = static_cast<const char*>(std::memchr(p, IAC, size_t(end - p)));
            if (!stop) stop = end;
            if (!peerBinary_) {
                if (const auto* cr =
                        static_cast<const char*>(std::memchr(p, '\r', size_t(stop - p)))) {
                    // The CR goes out with its run and the loop comes back for the byte after it:
                    // A CR NUL B reaches the sink as A CR, then B.
                    sink.telnetData(p, size_t(cr + 1 - p));
                    p = cr + 1;
                    afterCr_ = true;
                    break;
                }
            }
            if (stop > p) sink.telnetData(p, size_t(stop - p));
            p = stop;
            if (p < end) {
                state_ = State::Iac;
                ++p;
            }
            break;
        }
        case State::Iac:
            command(uint8_t(*p++), sink);
            break;
        case State::Option:
            state_ = State::Data;
            sink.telnetOption(verb_, uint8_t(*p++));
            break;
        case State::Sub:
        case State::SubIac: {
            const uint8_t byte = uint8_t(*p);
            if (state_ == State::Sub && byte == IAC) {
                state_ = State::SubIac;
                ++p;
                break;
            }
            if (state_ == State::SubIac && byte == SE) {
                ++p;
                state_ = State::Data;
                // IAC SB IAC SE leaves sub_ empty: there is no option byte for front() to read, so
                // nothing is reported.
                if (!sub_.isEmpty()) sink.telnetSubnegotiation(uint8_t(sub_.front()), sub_.mid(1));
                sub_.clear();
                break;
            }
            if (state_ == State::SubIac && byte != IAC) {
                // IAC and a command inside a subnegotiation: the peer broke it
                // off; what it held means nothing, the command counts.
                sub_.clear();
                // p stays put, so the Iac state reads this same byte as a command: after IAC SB 44
                // 1 IAC WILL 0 the sink gets WILL 0 and nothing of 44 1.
                state_ = State::Iac;
                break;
            }
            sub_.append(char(byte)); // IAC IAC in a body is one 255
            ++p;
            state_ = State::Sub;
            if (sub_.size() > SubnegotiationLimit) {
                // No subnegotiation is this long: the peer never meant one.
                // Its bytes are data, and so is what follows.
                sink.telnetData(sub_.constData(), size_t(sub_.size()));
                sub_.clear();
                afterCr_ = false;
                state_ = State::Data;
            }
            break;
        }
        }
    }
}

void Decoder::command(uint8_t byte, Sink& sink) {
    switch (byte) {
    case IAC: {
        const char escaped = char(IAC);
        afterCr_ = false;
        state_ = State::Data;
        sink.telnetData(&escaped, 1);
        break;
    }
    case WILL:
    case WONT:
    case DO:
    case DONT:
        // The option byte may come in a later piece, so the verb is kept till then.
        verb_ = byte;
        state_ = State::Option;
        break;
    case SB:
        sub_.clear();
        state_ = State::Sub;
        break;
    default: // NOP, GA, BRK, a stray SE: nothing for a serial link
        state_ = State::Data;
        break;
    }
}

// Each pass copies up to the next CR or IAC. When not binary, the bytes 65 13 255 become 65 13 0
// 255 255; when binary, 65 13 255 255.
void appendData(QByteArray& wire, const char* bytes, size_t count, bool binary) {
    const char* p = bytes;
    const char* const end = bytes + count;
    while (p < end) {
        const char* stop = static_cast<const char*>(std::memchr(p, IAC, size_t(end - p)));
        if (!stop) stop = end;
        if (!binary) {
            if (const auto* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(stop - p)))) {
                wire.append(p, qsizetype(cr + 1 - p));
                wire.append('\0');
                p = cr + 1;
                continue;
            }
        }
        wire.append(p, qsizetype(stop - p));
        p = stop;
        if (p < end) {
            wire.append(char(IAC));
            wire.append(char(IAC));
            ++p;
        }
    }
}

QByteArray optionCommand(uint8_t verb, uint8_t option) {
    const char bytes[] = {char(IAC), char(verb), char(option)};
    return QByteArray(bytes, 3);
}

QByteArray subnegotiation(uint8_t option, const QByteArray& body) {
    QByteArray wire;
    // Five bytes of framing and one spare for a doubled IAC; with more of them the array grows.
    wire.reserve(body.size() + 6);
    wire.append(char(IAC));
    wire.append(char(SB));
    wire.append(char(option));
    for (const char c : body) {
        wire.append(c);
        if (uint8_t(c) == IAC) wire.append(c);
    }
    wire.append(char(IAC));
    wire.append(char(SE));
    return wire;
}

QByteArray Options::start() {
    QByteArray wire;
    for (int option = 0; option < 256; ++option) {
        // Only an option still at No is asked for, so a second start repeats no request that is
        // open or granted.
        if (askOurs_[option] && ours_[option] == State::No) {
            ours_[option] = State::Asked;
            wire += optionCommand(WILL, uint8_t(option));
        }
        if (askPeers_[option] && peers_[option] == State::No) {
            peers_[option] = State::Asked;
            wire += optionCommand(DO, uint8_t(option));
        }
    }
    return wire;
}

QByteArray Options::receive(uint8_t verb, uint8_t option) {
    // WILL and WONT are about the peer's side, DO and DONT about ours.
    const bool peerSide = verb == WILL || verb == WONT;
    const bool on = verb == WILL || verb == DO;
    State& state = peerSide ? peers_[option] : ours_[option];
    const bool wanted = peerSide ? acceptPeers_[option] : acceptOurs_[option];
    const uint8_t yes = peerSide ? DO : WILL;
    const uint8_t no = peerSide ? DONT : WONT;
    if (on) {
        // Silence on what already holds keeps two sides from confirming each other for ever.
        if (state == State::Yes) return {};
        if (state == State::Asked) { // the answer to our request
            state = State::Yes;
            return {};
        }
        // The state stays No, so the peer is refused again each time it asks.
        if (!wanted) return optionCommand(no, option);
        state = State::Yes;
        return optionCommand(yes, option);
    }
    // Read before state is overwritten: WONT for an option at Yes is confirmed with DONT, while
    // WONT for one at Asked is the refusal of our request and gets no reply.
    const bool wasOn = state == State::Yes;
    state = State::No; // refused, or turned off
    return wasOn ? optionCommand(no, option) : QByteArray();
}

} // namespace comm::telnet
