// The paced plain send on a clock of the test's own.

#include "transfer/plain_sender.h"

#include <QList>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// One piece of output with the clock time in ms at which the sender released it. The run helper
// collects these from a TPlainSender driven without real waiting, so the tests can compare whole
// schedules exactly.
struct Sent {
    int64_t at;
    QByteArray bytes;
    bool operator==(const Sent&) const = default;
};
// GoogleTest finds this by argument lookup and prints a failed comparison as time and hex, which
// keeps line ends visible.
[[maybe_unused]] void PrintTo(const Sent& s, std::ostream* os) {
    *os << s.at << ":" << s.bytes.toHex().constData();
}

// Runs the sender to its end, ticking at each deadline; Answer may say
// something back after each piece sent.
QList<Sent> run(TPlainSender& sender,
                const std::function<QByteArray(const QByteArray&)>& answer = {}) {
    QList<Sent> sent;
    int64_t now = 0;
    sender.Start(now);
    // The step limit makes a sender that never finishes fail its test instead of hanging it.
    for (int steps = 0; steps < 10000 && !sender.Finished(); ++steps) {
        const QByteArray out = sender.TakeOutput();
        if (!out.isEmpty()) {
            sent.append({now, out});
            if (answer) {
                const QByteArray reply = answer(out);
                if (!reply.isEmpty()) {
                    // In two pieces, as a device's output comes.
                    sender.Received(reply.left(reply.size() - 2), now);
                    sender.Received(reply.right(2), now);
                    // The clock stands still here, so a line released by the prompt is recorded at
                    // the same time as the one before it.
                    continue;
                }
            }
        }
        if (sender.NextDeadline() < 0) break;
        // A deadline already past must not turn the clock back.
        now = std::max(now, sender.NextDeadline());
        sender.Tick(now);
    }
    // The step that finishes the sender may leave output that the loop no longer collects.
    const QByteArray out = sender.TakeOutput();
    if (!out.isEmpty()) sent.append({now, out});
    return sent;
}

} // namespace

TEST(PlainSender, PacesByCharacterAndLine) {
    struct Case {
        const char* what;
        int charMs, lineMs;
        QList<Sent> expected;
    };
    // The pauses add up: with both set, the line end sent at 20 is followed by 10 + 100 ms, so "c"
    // goes at 130. The last "d" counts as a line although nothing ends it.
    const Case cases[] = {
        {"line pauses", 0, 100, {{0, "ab\n"}, {100, "c\r"}, {200, "d"}}},
        {"character pauses",
         10,
         0,
         {{0, "a"}, {10, "b"}, {20, "\n"}, {30, "c"}, {40, "\r"}, {50, "d"}}},
        {"both", 10, 100, {{0, "a"}, {10, "b"}, {20, "\n"}, {130, "c"}, {140, "\r"}, {250, "d"}}},
    };
    for (const Case& c : cases) {
        TPlainSender sender("ab\nc\rd", {c.charMs, c.lineMs, {}, 5000, 0});
        EXPECT_EQ(run(sender), c.expected) << c.what;
        EXPECT_EQ(sender.Error(), TTransferError::None) << c.what;
        EXPECT_EQ(sender.Progress().bytesDone, 6) << c.what;
        EXPECT_EQ(sender.LinesSent(), 3) << c.what;
    }
}

TEST(PlainSender, CrLfEndsOneLineAndAnUnpacedSendGoesInSlices) {
    // Were the CR taken as a line end by itself, the LF would come 50 ms later as a piece of its
    // own.
    TPlainSender lines("a\r\nb\r\n", {0, 50, {}, 5000, 0});
    EXPECT_EQ(run(lines), (QList<Sent>{{0, "a\r\n"}, {50, "b\r\n"}}));

    const QByteArray big(40000, 'x');
    TPlainSender all(big, {});
    const QList<Sent> sent = run(all);
    ASSERT_GT(sent.size(), 1); // the window gets its turn between slices
    QByteArray joined;
    for (const Sent& s : sent)
        joined += s.bytes;
    EXPECT_EQ(joined, big);
}

TEST(PlainSender, NoFasterThanTheLine) {
    TPlainSender sender(QByteArray(1000, 'r'), {0, 0, {}, 5000, 1000}); // 1000 bytes/s
    const QList<Sent> sent = run(sender);
    ASSERT_FALSE(sent.isEmpty());
    int64_t total = 0;
    for (const Sent& s : sent) {
        total += s.bytes.size();
        // At 1000 bytes/s one byte is due per ms, and the sender may run 20 ms ahead: at time 0 at
        // most 20 bytes may have gone.
        EXPECT_LE(total, (s.at + 20) * 1000 / 1000) << s.at; // never ahead of the line
    }
    EXPECT_EQ(total, 1000);
    EXPECT_GE(sent.back().at, 960);
}

TEST(PlainSender, WaitsForThePromptBeforeEachNextLine) {
    TPlainSender sender("setenv a 1\nsetenv b 2\nsaveenv\n", {0, 0, "=> ", 1000, 0});
    // The device echoes each line and prints its prompt.
    const QList<Sent> sent = run(sender, [](const QByteArray& line) { return line + "\r\n=> "; });
    EXPECT_EQ(sent, (QList<Sent>{{0, "setenv a 1\n"}, {0, "setenv b 2\n"}, {0, "saveenv\n"}}));
    EXPECT_EQ(sender.Error(), TTransferError::None);
}

TEST(PlainSender, APromptThatDoesNotComeStopsTheSend) {
    TPlainSender sender("one\ntwo\n", {0, 0, "=> ", 1000, 0});
    // The reply lacks the prompt's final space, so it does not match and the 1000 ms run out.
    const QList<Sent> sent = run(sender, [](const QByteArray&) { return QByteArray("=>"); });
    EXPECT_EQ(sent, (QList<Sent>{{0, "one\n"}}));
    EXPECT_EQ(sender.Error(), TTransferError::NoPrompt);
    EXPECT_EQ(sender.ErrorDetail(), "after line 1");
    EXPECT_EQ(sender.Progress().bytesDone, 4);
}

TEST(PlainSender, CancelSendsNothingMore) {
    TPlainSender sender("a\nb\n", {0, 100, {}, 5000, 0});
    sender.Start(0);
    // The second line is still held back by the 100 ms pause when the cancel comes.
    EXPECT_EQ(sender.TakeOutput(), "a\n");
    sender.Cancel();
    EXPECT_TRUE(sender.TakeOutput().isEmpty()); // a plain send has no cancel sequence
    EXPECT_EQ(sender.Error(), TTransferError::Cancelled);
}
