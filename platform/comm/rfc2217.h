#pragma once
// The client side of the Telnet COM-PORT-OPTION (RFC 2217): what a serial
// port on another machine needs of a Telnet link. It negotiates BINARY both
// ways, SUPPRESS-GO-AHEAD and COM-PORT-OPTION, asks for line settings and
// takes the server's answers, sets DTR, RTS and break, and keeps what the
// server reports: its modem lines (NOTIFY-MODEMSTATE), its line errors
// (NOTIFY-LINESTATE) and whether it can take data now (FLOWCONTROL-SUSPEND
// and RESUME). Plain code without I/O and without a clock: the caller feeds
// it the server's bytes, sends what it makes and decides how long to wait.

#include "platform/comm/line.h"
#include "platform/comm/telnet.h"

#include <QByteArray>
#include <cstdint>

namespace comm::rfc2217 {

// Commands of a client; a server answers with the code + ServerOffset.
enum Command : uint8_t {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
constexpr uint8_t ServerOffset = 100;

// SET-CONTROL values.
enum Control : uint8_t {
    OutboundNone = 1,
    OutboundXonXoff = 2,
    OutboundHardware = 3,
    BreakOn = 5,
    BreakOff = 6,
    DtrOn = 8,
    DtrOff = 9,
    RtsOn = 11,
    RtsOff = 12,
    InboundNone = 14,
    InboundXonXoff = 15,
    InboundHardware = 16,
};

// NOTIFY-LINESTATE bits: the line errors a server reports.
constexpr uint8_t LineBreak = 0x10;
constexpr uint8_t LineFraming = 0x08;
constexpr uint8_t LineParity = 0x04;
constexpr uint8_t LineOverrun = 0x02;
constexpr uint8_t LineErrors = LineBreak | LineFraming | LineParity | LineOverrun;

// NOTIFY-MODEMSTATE bits: the modem lines as the server's port sees them.
constexpr uint8_t ModemCd = 0x80;
constexpr uint8_t ModemRi = 0x40;
constexpr uint8_t ModemDsr = 0x20;
constexpr uint8_t ModemCts = 0x10;

// PURGE-DATA values: the server's buffers from the device, to it, or both.
constexpr uint8_t PurgeReceive = 1;
constexpr uint8_t PurgeTransmit = 2;

class Client : private telnet::Sink {
public:
    Client();

    // What to send first: the option requests.
    QByteArray start();
    // Bytes from the server, in pieces as they come: the data they carry is
    // appended to data; answers and commands they call for wait in output.
    void receive(const char* bytes, size_t count, QByteArray& data);
    // What waits to be sent (answers, commands), in order; taken.
    QByteArray takeOutput();
    bool hasOutput() const { return !output_.isEmpty(); }
    // Data for the wire, as the negotiated options want it.
    void encode(const char* bytes, size_t count, QByteArray& wire) const;

    // Whether the server spoke Telnet at all (any option command).
    bool telnetSeen() const { return telnetSeen_; }
    // Whether the server has answered COM-PORT-OPTION, and what.
    bool controlDecided() const;
    bool control() const;

    // Asks for the line settings. Answers are awaited for the rate, the data
    // bits, the parity, the stop bits and the outbound flow control; a
    // server answers each with what it has now, which may be other than
    // asked. Nothing is asked while the server has not agreed to
    // COM-PORT-OPTION.
    void askLine(const LineSettings& line);
    // True once every awaited answer of the last askLine has come.
    bool lineAnswered() const { return awaited_ == 0; }
    // Whether any answer at all came since the start.
    bool anyAnswer() const { return anyAnswer_; }
    // The settings the answers tell of; a setting without an answer keeps
    // what was asked.
    const LineSettings& lineInEffect() const { return inEffect_; }

    // Not answered by every server (ser2net 4.3 never answers DTR or RTS):
    // nobody waits for these.
    void setDtr(bool on);
    void setRts(bool on);
    void setBreak(bool on);
    // Empties the server's buffers: what the device sent and not yet
    // forwarded (receive), what waits for the device (transmit).
    void purge(bool receive, bool transmit);

    // The last NOTIFY-MODEMSTATE; modemKnown false until one came.
    uint8_t modemState() const { return modemState_; }
    bool modemKnown() const { return modemKnown_; }
    // The error bits of every NOTIFY-LINESTATE since the last call.
    uint8_t takeLineErrors();
    // The server asked us to stop sending (FLOWCONTROL-SUSPEND) and has not
    // resumed yet: neither data nor commands go to it meanwhile.
    bool suspended() const { return suspended_; }

private:
    void telnetData(const char* bytes, size_t count) override;
    void telnetOption(uint8_t verb, uint8_t option) override;
    void telnetSubnegotiation(uint8_t option, const QByteArray& body) override;
    void command(uint8_t code, const QByteArray& value);
    void answer(uint8_t code, const QByteArray& value);
    void settle(uint8_t code);
    // IAC SB COM-PORT-OPTION code value IAC SE, to be sent.
    void send(uint8_t code, const QByteArray& value);

    telnet::Decoder decoder_;
    telnet::Options options_;
    QByteArray output_;
    QByteArray* data_ = nullptr; // receive's, while it runs
    bool telnetSeen_ = false;
    bool masksSent_ = false;

    LineSettings inEffect_;
    unsigned awaited_ = 0; // bits: the commands whose answers are awaited
    bool anyAnswer_ = false;
    bool inboundXon_ = false;      // asked of the server on this link
    bool inboundAnswered_ = false; // since the last askLine

    uint8_t modemState_ = 0;
    bool modemKnown_ = false;
    uint8_t lineErrors_ = 0;
    bool suspended_ = false;
};

} // namespace comm::rfc2217
