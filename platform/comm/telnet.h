#pragma once
// Telnet (RFC 854, 855, 856, 858) as the link to a serial port on another
// machine needs it: the bytes from the peer split into data and commands,
// and data, option requests and subnegotiations made into bytes for the
// wire. Plain code without I/O; the caller feeds it and sends what it makes.

#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>

namespace comm::telnet {

// Commands (RFC 854).
constexpr uint8_t SE = 240;
constexpr uint8_t NOP = 241;
constexpr uint8_t GA = 249;
constexpr uint8_t SB = 250;
constexpr uint8_t WILL = 251;
constexpr uint8_t WONT = 252;
constexpr uint8_t DO = 253;
constexpr uint8_t DONT = 254;
constexpr uint8_t IAC = 255;

// Options: BINARY (RFC 856), ECHO (857), SUPPRESS-GO-AHEAD (858),
// COM-PORT-OPTION (2217).
constexpr uint8_t OptBinary = 0;
constexpr uint8_t OptEcho = 1;
constexpr uint8_t OptSuppressGoAhead = 3;
constexpr uint8_t OptComPort = 44;

// Where a decoder puts what it finds, in the order it comes.
class Sink {
public:
    // A run of data bytes: IAC IAC made one 255, and in a direction that is
    // not binary, CR NUL made CR.
    virtual void telnetData(const char* bytes, size_t count) = 0;
    // WILL, WONT, DO or DONT with its option.
    virtual void telnetOption(uint8_t verb, uint8_t option) = 0;
    // IAC SB option body IAC SE, the body's IAC IAC made one 255.
    virtual void telnetSubnegotiation(uint8_t option, const QByteArray& body) = 0;

protected:
    ~Sink() = default;
};

// The peer's bytes, in pieces as they come: a command or subnegotiation may
// be split anywhere between two pieces. Other commands (NOP, GA, BRK, ...)
// mean nothing to a serial link and are dropped. Bad input loses no data:
// a subnegotiation that grows past SubnegotiationLimit is no subnegotiation
// and its bytes (option included) go on as data; one broken by IAC and a
// command other than SE or IAC is dropped and that command taken.
class Decoder {
public:
    // Far beyond the longest subnegotiation a serial port server sends (a
    // signature text, a 4-byte rate).
    static constexpr qsizetype SubnegotiationLimit = 512;

    void feed(const char* bytes, size_t count, Sink& sink);
    // Whether the peer sends binary (RFC 856): until it does, CR NUL is CR.
    void setPeerBinary(bool on) { peerBinary_ = on; }

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    void command(uint8_t byte, Sink& sink);

    State state_ = State::Data;
    uint8_t verb_ = 0;
    bool peerBinary_ = false;
    bool afterCr_ = false; // the last data byte was CR, in a direction not binary
    QByteArray sub_;       // option and body of the subnegotiation being read
};

// Data for the wire: each IAC doubled; while our direction is not binary,
// CR followed by NUL (RFC 854), so that the peer takes it as a bare CR.
void appendData(QByteArray& wire, const char* bytes, size_t count, bool binary);
// IAC verb option.
QByteArray optionCommand(uint8_t verb, uint8_t option);
// IAC SB option body IAC SE, each IAC in the body doubled.
QByteArray subnegotiation(uint8_t option, const QByteArray& body);

// Which options are on, for each side, negotiated without loops (the
// states of RFC 1143 for a side that never turns an option off itself).
class Options {
public:
    enum class State : uint8_t { No, Yes, Asked };

    // The options this side agrees to do (WILL) and to have the peer do
    // (DO), and of those the ones it asks for at the start. Every other
    // option is refused.
    void acceptOurs(uint8_t option, bool ask) {
        acceptOurs_[option] = true, askOurs_[option] = ask;
    }
    void acceptPeers(uint8_t option, bool ask) {
        acceptPeers_[option] = true, askPeers_[option] = ask;
    }

    // WILL for each option of ours to ask for, DO for each of the peer's.
    QByteArray start();
    // The answer to a WILL, WONT, DO or DONT from the peer; empty when it
    // needs none (it answers ours, or repeats what holds).
    QByteArray receive(uint8_t verb, uint8_t option);

    State ours(uint8_t option) const { return ours_[option]; }
    State peers(uint8_t option) const { return peers_[option]; }

private:
    std::array<bool, 256> acceptOurs_{}, askOurs_{};
    std::array<bool, 256> acceptPeers_{}, askPeers_{};
    std::array<State, 256> ours_{};
    std::array<State, 256> peers_{};
};

} // namespace comm::telnet
