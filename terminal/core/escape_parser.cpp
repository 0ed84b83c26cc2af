/*
 * Start stores the ESC, then each Feed call stores one byte and judges it by the current state. A
 * sequence ends through done() or broken(), which change the state but leave the buffer alone, so
 * Held() and Parameters() can be read until the next Start, Feed or Reset.
 */
#include "terminal/core/escape_parser.h"

namespace {

constexpr unsigned char Esc = 0x1B;
constexpr unsigned char Bel = 0x07;

bool intermediate(unsigned char b) {
    return b >= 0x20 && b <= 0x2F;
}

} // namespace

void TEscapeParser::Start() {
    held_[0] = char(Esc);
    size_ = 1;
    state_ = State::Escape;
}

TEscapeParser::Step TEscapeParser::Feed(unsigned char b) {
    if (state_ == State::Restart) Start();
    // Tested before the length limit, so a full buffer ending in ESC still restarts. For ESC ] 0
    // ESC [ the caller shows ESC ] 0; feeding "[" again makes Start put the ESC back, and a CSI
    // begins.
    if (state_ == State::StringEscape && b != '\\') {
        --size_; // the ESC begins the next sequence
        return broken(State::Restart);
    }
    // The 64th byte may still finish a sequence; the 65th breaks it before being stored, so size_
    // needs no step back here.
    if (size_ == MaxLength) return broken(State::Idle);
    held_[size_++] = char(b);
    switch (state_) {
    case State::Escape:
        if (b == '[') {
            state_ = State::CsiParameter;
            marker_ = 0;
            intermediates_ = false;
            paramsFrom_ = paramsTo_ = size_;
            return Step::Pending;
        }
        if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
            state_ = State::String;
            osc_ = b == ']';
            return Step::Pending;
        }
        if (intermediate(b)) {
            state_ = State::EscapeIntermediate;
            return Step::Pending;
        }
        if (b >= 0x30 && b <= 0x7E) return done(Kind::Escape, b);
        break;
    case State::EscapeIntermediate:
        if (intermediate(b)) return Step::Pending;
        if (b >= 0x30 && b <= 0x7E) return done(Kind::Escape, b);
        break;
    case State::CsiParameter:
        if (b >= 0x30 && b <= 0x3F) {
            // In ESC [ ? 2 5 h the "?" makes size_ 3, one past paramsFrom_, so it becomes the
            // marker and Parameters() yields "25". Without the marker_ test a second "?" would
            // match too and replace the first.
            if (b >= 0x3C && size_ == paramsFrom_ + 1 && !marker_) {
                marker_ = char(b);
                paramsFrom_ = size_;
            }
            paramsTo_ = size_;
            return Step::Pending;
        }
        [[fallthrough]];
    case State::CsiIntermediate:
        if (intermediate(b)) {
            state_ = State::CsiIntermediate;
            intermediates_ = true;
            return Step::Pending;
        }
        if (b >= 0x40 && b <= 0x7E) return done(Kind::Csi, b);
        break;
    case State::String:
        if (b == Esc) {
            state_ = State::StringEscape;
            return Step::Pending;
        }
        if (b == Bel && osc_) return done(Kind::String, b);
        if (b >= 0x20) return Step::Pending;
        break;
    case State::StringEscape: // only "\" comes here
        return done(Kind::String, b);
    case State::Idle:
    case State::Restart:
        break;
    }
    // Left in, the byte would show twice: once from Held() and once when the caller takes it
    // again.
    --size_; // the byte is taken again
    return broken(State::Idle);
}

TEscapeParser::Step TEscapeParser::done(Kind kind, unsigned char final) {
    kind_ = kind;
    final_ = char(final);
    state_ = State::Idle;
    return Step::Done;
}

TEscapeParser::Step TEscapeParser::broken(State next) {
    state_ = next;
    return Step::Broken;
}
