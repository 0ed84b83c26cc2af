// The Telnet client of a remote serial port on any bytes from a server, cut
// into reads anywhere: it never fails, hands on no more data than it got,
// finds the same in the bytes however they are cut, and every byte value
// it codes for the wire comes back whole.

#include "platform/comm/rfc2217.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdint>

namespace {

struct Outcome {
    QByteArray data, output;
    uint8_t modem = 0, errors = 0;
    bool control = false, suspended = false;
    bool operator==(const Outcome&) const = default;
};

// The first byte chooses where the reads end: every (n + 1) bytes.
Outcome feed(const QByteArray& stream, qsizetype every) {
    comm::rfc2217::Client client;
    Outcome o;
    o.output = client.start();
    for (qsizetype at = 0; at < stream.size(); at += every) {
        const QByteArray piece = stream.mid(at, every);
        client.receive(piece.constData(), size_t(piece.size()), o.data);
    }
    o.output += client.takeOutput();
    o.modem = client.modemState();
    o.errors = client.takeLineErrors();
    o.control = client.control();
    o.suspended = client.suspended();
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0) return 0;
    const QByteArray stream(reinterpret_cast<const char*>(bytes) + 1, qsizetype(size - 1));
    const Outcome whole = feed(stream, stream.size() + 1);
    const Outcome cut = feed(stream, bytes[0] % 17 + 1);
    FUZZ_CHECK(whole.data.size() <= stream.size());
    FUZZ_CHECK_SHOW(cut == whole, stream);

    // The bytes as data of ours: coded for the wire and read back, the same.
    comm::rfc2217::Client ours;
    QByteArray wire;
    ours.encode(stream.constData(), size_t(stream.size()), wire);
    comm::telnet::Decoder decoder;
    struct Back : comm::telnet::Sink {
        QByteArray data;
        bool other = false;
        void telnetData(const char* b, size_t n) override { data.append(b, qsizetype(n)); }
        void telnetOption(uint8_t, uint8_t) override { other = true; }
        void telnetSubnegotiation(uint8_t, const QByteArray&) override { other = true; }
    } back;
    decoder.feed(wire.constData(), size_t(wire.size()), back);
    FUZZ_CHECK(!back.other);
    FUZZ_CHECK_SHOW(back.data == stream, wire);
    return 0;
}
