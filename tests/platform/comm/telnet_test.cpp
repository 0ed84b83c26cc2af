/*
 * Checks the Telnet layer in three parts: splitting a received stream into data and commands,
 * escaping data for sending, and negotiating options. Decoder tests turn the callbacks into a list
 * of readable strings and compare that list, mostly after replaying the stream with many different
 * read boundaries. One decoder must see all pieces of a stream in order, since an unfinished
 * command is carried from one feed to the next. The option tests likewise depend on order, as each
 * answer follows from the state left by earlier requests.
 */
#include "platform/comm/telnet.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace comm::telnet;

namespace {

// What a decoder found, one entry per event; runs of data next to each other
// are one entry, so that how the input was split does not show.
struct Recorder : Sink {
    std::vector<std::string> events;
    void telnetData(const char* bytes, size_t count) override {
        // rfind() with position 0 tests for a prefix. Option and subnegotiation entries start with
        // other words, so they end a run of data and keep the order of events visible.
        if (!events.empty() && events.back().rfind("data ", 0) == 0)
            events.back().append(bytes, count);
        else
            events.push_back("data " + std::string(bytes, count));
    }
    void telnetOption(uint8_t verb, uint8_t option) override {
        // Indexed by distance from WILL, which works because Telnet numbers the four verbs
        // consecutively in this order. Any other verb would read outside the array.
        static const char* const names[] = {"WILL", "WONT", "DO", "DONT"};
        events.push_back(std::string(names[verb - WILL]) + " " + std::to_string(option));
    }
    // The option is written in decimal and the body in hex, so a body of 101, 0, 255 under option
    // 44 reads "SB 44 65 00 ff".
    void telnetSubnegotiation(uint8_t option, const QByteArray& body) override {
        events.push_back("SB " + std::to_string(option) + " " + body.toHex(' ').toStdString());
    }
};

// Appends one byte at a time, so zeros in the list are kept and do not end the array.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

// The cuts must ascend and lie within the stream: a cut before the previous one would make a
// negative length, which turns huge as size_t. With no cuts the stream goes in as one piece.
std::vector<std::string> decode(const QByteArray& stream, const std::vector<qsizetype>& cuts,
                                bool peerBinary = true) {
    Decoder decoder;
    decoder.setPeerBinary(peerBinary);
    Recorder recorder;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        decoder.feed(stream.constData() + from, size_t(cut - from), recorder);
        from = cut;
    }
    // What remains after the last cut, or the whole stream if there was none.
    decoder.feed(stream.constData() + from, size_t(stream.size() - from), recorder);
    return recorder.events;
}

// The events of the stream in one piece, checked to be the same whatever
// the stream is split at: into two pieces at each point, and byte by byte.
std::vector<std::string> decodeAnySplit(const QByteArray& stream, bool peerBinary = true) {
    const std::vector<std::string> whole = decode(stream, {}, peerBinary);
    // Starts at 1 and stops before the size so that neither piece is empty; a stream of 5 bytes is
    // tried with 4 splits.
    for (qsizetype cut = 1; cut < stream.size(); ++cut)
        EXPECT_EQ(decode(stream, {cut}, peerBinary), whole) << "split at " << cut;
    std::vector<qsizetype> everyByte;
    for (qsizetype cut = 1; cut < stream.size(); ++cut)
        everyByte.push_back(cut);
    EXPECT_EQ(decode(stream, everyByte, peerBinary), whole) << "byte by byte";
    return whole;
}

using Events = std::vector<std::string>;

} // namespace

TEST(TelnetDecoder, SplitsDataFromCommandsWhereverTheReadsEnd) {
    struct Case {
        const char* what;
        QByteArray stream;
        Events events;
    };
    // Long enough to overflow the limit in the middle of the body. The bytes held so far then come
    // out as data, beginning with option 44, which is a comma in ASCII. The IAC SE that follows no
    // longer closes anything and is dropped, leaving the final 'e' as data.
    const QByteArray longBody(Decoder::SubnegotiationLimit + 88, 'q');
    // The expected "a\xff" is closed before "b" because b is a hex digit and would be read as part
    // of the escape. A subnegotiation that is broken off or has no option leaves no entry.
    const Case cases[] = {
        {"data alone", "hello", {"data hello"}},
        {"IAC IAC is one 255",
         bytes({'a', IAC, IAC, 'b', IAC, IAC}),
         {"data a\xff"
          "b\xff"}},
        {"an option between data",
         bytes({'a', IAC, WILL, 3, 'b', IAC, DONT, 1}),
         {"data a", "WILL 3", "data b", "DONT 1"}},
        {"a subnegotiation with a doubled IAC in its body",
         bytes({IAC, SB, 44, 101, 0, 0, IAC, IAC, 0, IAC, SE, 'z'}),
         {"SB 44 65 00 00 ff 00", "data z"}},
        {"commands that mean nothing here are dropped",
         bytes({'a', IAC, NOP, 'b', IAC, GA, 'c', IAC, SE, 'd'}),
         {"data abcd"}},
        {"a subnegotiation broken off by a command: the command counts",
         bytes({IAC, SB, 44, 6, IAC, WILL, 1, 'x'}),
         {"WILL 1", "data x"}},
        {"an empty subnegotiation", bytes({IAC, SB, IAC, SE, 'y'}), {"data y"}},
        {"a subnegotiation past the limit is data, option and all",
         bytes({IAC, SB, 44}) + longBody + bytes({IAC, SE, 'e'}),
         {"data ," + longBody.toStdString() + "e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeAnySplit(c.stream), c.events);
    }
}

TEST(TelnetDecoder, EveryByteValuePassesBothWays) {
    // Two rounds also put a 255 directly before a 0, and the wire grows from 512 to 514 bytes.
    // Binary mode matters here: otherwise each CR would gain a NUL as well.
    QByteArray all;
    for (int round = 0; round < 2; ++round)
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
    QByteArray wire;
    appendData(wire, all.constData(), size_t(all.size()), true);
    EXPECT_EQ(wire.size(), all.size() + 2); // one 255 more per round
    EXPECT_EQ(decodeAnySplit(wire), Events{"data " + all.toStdString()});
}

TEST(TelnetDecoder, EndlessSubnegotiationLosesNoData) {
    // A peer that opens a subnegotiation and never closes it: what comes
    // after the limit is shown, and every byte of it once.
    Decoder decoder;
    decoder.setPeerBinary(true);
    Recorder recorder;
    const QByteArray open = bytes({IAC, SB, 44, 7});
    decoder.feed(open.constData(), size_t(open.size()), recorder);
    QByteArray sent;
    for (int i = 0; i < 100000; ++i)
        sent.append(char('0' + i % 10));
    // The length is a multiple of 1000, so each read is full and none runs past the end.
    for (qsizetype at = 0; at < sent.size(); at += 1000)
        decoder.feed(sent.constData() + at, 1000, recorder);
    // Stops the test on failure, since the next line indexes the list. A single entry also means
    // that no subnegotiation was reported and nothing split the data.
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0], "data ,\x07" + sent.toStdString());
}

TEST(TelnetDecoder, CrNulIsCrOnlyWhileThePeerIsNotBinary) {
    const QByteArray stream = bytes({'a', '\r', 0, 'b', '\r', '\n', '\r', IAC, IAC, 0});
    // The NUL after the first CR is dropped, but the last one stays because the byte before it is
    // 255, not CR. It is appended separately since a string built from a literal ends at the first
    // NUL.
    EXPECT_EQ(decodeAnySplit(stream, false), Events{std::string("data a\rb\r\n\r\xff") + '\0'});
    EXPECT_EQ(decodeAnySplit(stream, true),
              Events{std::string("data a\r") + '\0' + "b\r\n\r\xff" + '\0'});
}

// Five bytes become six in binary mode and eight otherwise. The NUL is added even between CR and
// LF, and after a CR that ends the data, so the encoder does not depend on what comes next.
TEST(TelnetEncoder, DoublesIacAndPadsCrWhereNotBinary) {
    const QByteArray data = bytes({'x', IAC, '\r', '\n', '\r'});
    QByteArray binary, text;
    appendData(binary, data.constData(), size_t(data.size()), true);
    appendData(text, data.constData(), size_t(data.size()), false);
    EXPECT_EQ(binary, bytes({'x', IAC, IAC, '\r', '\n', '\r'}));
    EXPECT_EQ(text, bytes({'x', IAC, IAC, '\r', 0, '\n', '\r', 0}));
    // A subnegotiation body has its 255 doubled too, while its zeros pass unchanged.
    EXPECT_EQ(subnegotiation(44, bytes({1, 0, IAC, 0, 0})),
              bytes({IAC, SB, 44, 1, 0, IAC, IAC, 0, 0, IAC, SE}));
    EXPECT_EQ(optionCommand(DO, 44), bytes({IAC, DO, 44}));
}

TEST(TelnetOptions, AnswersEachRequestOnceAndNeverLoops) {
    Options options;
    options.acceptOurs(OptBinary, true);
    options.acceptPeers(OptBinary, true);
    options.acceptOurs(OptComPort, true);
    // The flag decides whether start() asks, not whether the option is accepted: no DO 44 goes out
    // below, yet the peer's later WILL 44 is taken.
    options.acceptPeers(OptComPort, false);
    EXPECT_EQ(options.start(), bytes({IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 44}));
    EXPECT_EQ(options.ours(OptComPort), Options::State::Asked);

    struct Step {
        uint8_t verb, option;
        QByteArray answer;
    };
    // The steps run in order on one object. An answer is given when a request changes the state or
    // has to be refused; a request that confirms ours or repeats what holds gets silence, which
    // keeps two peers from answering each other forever.
    const Step steps[] = {
        {DO, OptBinary, {}},                    // the answer to our WILL
        {DO, OptBinary, {}},                    // again: nothing changes
        {WILL, OptBinary, {}},                  // the answer to our DO
        {WILL, OptEcho, bytes({IAC, DONT, 1})}, // not wanted
        {WILL, OptEcho, bytes({IAC, DONT, 1})}, // refused each time it is asked
        {DONT, OptEcho, {}},                    // off already
        {DO, OptSuppressGoAhead, bytes({IAC, WONT, 3})},
        {WILL, OptComPort, bytes({IAC, DO, 44})}, // taken, though not asked for
        {DONT, OptComPort, {}},                   // our request refused
        {WONT, OptBinary, bytes({IAC, DONT, 0})}, // turned off: acknowledged
    };
    for (const Step& s : steps)
        EXPECT_EQ(options.receive(s.verb, s.option), s.answer)
            << int(s.verb) << " " << int(s.option);
    // Each side of an option has its own state: the peer's WONT 0 leaves our BINARY on, and our
    // refused option 44 stays off while the peer's is on.
    EXPECT_EQ(options.ours(OptBinary), Options::State::Yes);
    EXPECT_EQ(options.peers(OptBinary), Options::State::No);
    EXPECT_EQ(options.ours(OptComPort), Options::State::No);
    EXPECT_EQ(options.peers(OptComPort), Options::State::Yes);
}
