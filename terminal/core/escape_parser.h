#pragma once
// TEscapeParser: recognises the escape sequences of ECMA-48 (and xterm's
// use of them) in received bytes, one byte at a time, so a sequence split
// across reads or ticks is recognised all the same. It holds the bytes of
// the sequence in progress; the caller decides what a finished sequence
// does and shows the bytes of a broken one as ordinary bytes.
//
// The 7-bit forms only, all beginning with ESC (0x1B):
//   CSI     ESC [  parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F,
//                  a final byte 0x40-0x7E
//   escape  ESC    intermediate bytes 0x20-0x2F, a final byte 0x30-0x7E
//   string  ESC ] (OSC), ESC P (DCS), ESC X (SOS), ESC ^ (PM), ESC _ (APC),
//                  any bytes from 0x20 up, ended by ST (ESC \); an OSC also
//                  by BEL
// Bytes from 0x80 up are characters of the code page, never C1 controls:
// UTF-8 text holds such bytes everywhere.
//
// A sequence is broken by a byte its grammar does not allow there (a
// control byte, CAN and SUB included; a parameter byte after an
// intermediate one) or by running past MaxLength bytes. The caller then
// shows the held bytes as received and takes the breaking byte again: the
// parser is idle, or, when that byte is an ESC inside a string (not
// followed by "\"), already holds it as the start of the next sequence.

#include <QByteArrayView>
#include <cstdint>

class TEscapeParser {
public:
    // Bytes a sequence may take at most, ESC and final byte included: room
    // for a 24-bit foreground and background with styles, short enough that
    // a broken sequence is shown soon.
    static constexpr int MaxLength = 64;

    enum class Step {
        Pending, // the byte is held; the sequence goes on
        Done,    // the byte ended a sequence: see Kind() and the rest
        Broken,  // the byte does not fit: show Held(), then take the byte again
    };
    enum class Kind { Csi, Escape, String };

    bool Active() const { return state_ != State::Idle; }
    // At an ESC in ordinary text: the sequence begins.
    void Start();
    Step Feed(unsigned char b);
    // Forgets the sequence in progress (its bytes are the caller's to show).
    void Reset() { state_ = State::Idle, size_ = 0; }

    // The bytes held: of the sequence in progress, or after Broken those to
    // show as ordinary bytes.
    QByteArrayView Held() const { return {held_, size_}; }

    // After Done: what the sequence was. For a CSI, its private marker ("<",
    // "=", ">" or "?", else 0), its parameter bytes after the marker, and
    // whether it has intermediate bytes; its final byte.
    Kind SequenceKind() const { return kind_; }
    char Final() const { return final_; }
    char PrivateMarker() const { return marker_; }
    QByteArrayView Parameters() const { return {held_ + paramsFrom_, paramsTo_ - paramsFrom_}; }
    bool HasIntermediates() const { return intermediates_; }

private:
    enum class State {
        Idle,
        Escape,
        EscapeIntermediate,
        CsiParameter,
        CsiIntermediate,
        String,
        StringEscape,
        Restart, // broken at an ESC that begins the next sequence
    };

    Step done(Kind kind, unsigned char final);
    Step broken(State next);

    State state_ = State::Idle;
    Kind kind_ = Kind::Escape;
    bool osc_ = false;
    bool intermediates_ = false;
    char final_ = 0;
    char marker_ = 0;
    int paramsFrom_ = 0, paramsTo_ = 0;
    int size_ = 0;
    char held_[MaxLength];
};
