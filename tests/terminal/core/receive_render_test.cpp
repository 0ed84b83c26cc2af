/*
 * Renders received bytes into a TTerminalLines and compares the lines with the exact bytes
 * expected. The bytes go in either through RenderReceived, one call for a whole tick, or through a
 * TReceiveRenderer, which takes the tick in slices and is closed with Finish. What the view ends
 * with decides where the next bytes go: a line in progress is continued, and a placeholder, a lone
 * blank, is overwritten by a stamped line. The clock moves only when a test moves it, so the
 * stamps can be written out in the expected text.
 */
#include "terminal/core/receive_render.h"
#include "terminal/core/terminal_lines.h"
#include "tests/support/fixed_clock.h"

#include <gtest/gtest.h>
#include <string_view>

namespace {

class Receive : public ::testing::Test {
protected:
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};
    TTerminalLines lines;

    QList<QByteArray> all() const {
        QList<QByteArray> list;
        for (qsizetype i = 0; i < lines.Count(); ++i)
            list.append(lines.Strings(i));
        return list;
    }
    // Leaves the view as a completed line leaves it, ending in the blank that the next line
    // overwrites. Without this the first received line would carry no stamp, and the prefix
    // lengths counted below would be off.
    void startWithPlaceholder() { lines.Add(" "); }
};

// The CR after "AB" adds the placeholder, so "CD" no longer meets an empty view and gets its
// stamp.
TEST_F(Receive, AnEmptyViewGetsItsFirstLineWithoutStamp) {
    RenderReceived(lines, "AB\r", TDisplayMode::Ascii);
    RenderReceived(lines, "CD\r", TDisplayMode::Ascii);
    EXPECT_EQ(all(), QList<QByteArray>({"AB", "[14:03:27] REMOTE >CD", " "}));
}

TEST_F(Receive, ALoneBlankInProgressInAnEmptyViewIsNotTakenForThePlaceholder) {
    RenderReceived(lines, " ", TDisplayMode::Ascii);
    EXPECT_FALSE(lines.EndsWithPlaceholder()); // no other writer may write over it
    // The blank in progress is continued, not overwritten, and the line gains its prefix on the
    // way: prefix, the blank, "00 " for the byte, then "x" from the next call. The byte is NUL,
    // hence the explicit length.
    RenderReceived(lines, QByteArray("\0", 1), TDisplayMode::Hex);
    RenderReceived(lines, "x\r \r", TDisplayMode::Ascii);
    EXPECT_EQ(all(), QList<QByteArray>({"[14:03:27] REMOTE > 00 x", "[14:03:27] REMOTE > ", " "}));

    lines.Clear(); // a complete one is followed by the placeholder: it stays as it came
    RenderReceived(lines, " \r", TDisplayMode::Ascii);
    EXPECT_EQ(all(), QList<QByteArray>({" ", " "}));
}

// Only the CR ends a line. The LF after it is the first byte of the next line, shown as code 7, so
// that line already starts in the first tick and keeps the stamp :27 although "world" comes at
// :28.
TEST_F(Receive, TwoTicksInAscii) {
    startWithPlaceholder();
    RenderReceived(lines, "hello\r\n", TDisplayMode::Ascii);
    clock.advance(1);
    RenderReceived(lines, "world\r\n", TDisplayMode::Ascii);
    EXPECT_EQ(all(), QList<QByteArray>({"[14:03:27] REMOTE >hello", "[14:03:27] REMOTE >\x07world",
                                        "[14:03:28] REMOTE >\x07"}));
}

// The CR ends the line in hex too, but is shown as its last byte. A byte in the middle is followed
// by a blank; the one that ends a line is not, which is why "0D" closes the line bare while "0A "
// in progress keeps its blank.
TEST_F(Receive, TwoTicksInHex) {
    startWithPlaceholder();
    RenderReceived(lines, "hello\r\n", TDisplayMode::Hex);
    clock.advance(1);
    RenderReceived(lines, "world\r\n", TDisplayMode::Hex);
    EXPECT_EQ(all(), QList<QByteArray>({"[14:03:27] REMOTE >68 65 6C 6C 6F 0D",
                                        "[14:03:27] REMOTE >0A 77 6F 72 6C 64 0D",
                                        "[14:03:28] REMOTE >0A "}));
}

// 300 bytes make three full lines of 87, which is 261, and a fourth with the other 39. A full line
// has 86 * 3 + 2 = 260 characters after its prefix; the last line is still in progress, so its 39
// bytes take three characters each.
TEST_F(Receive, FullLinesInHexHold87Bytes) {
    startWithPlaceholder();
    QByteArray batch;
    for (int i = 0; i < 300; ++i)
        batch.append(char(0x41 + i % 3)); // no CR among them
    RenderReceived(lines, batch, TDisplayMode::Hex);
    ASSERT_EQ(lines.Count(), 4);
    const QByteArray prefix = "[14:03:27] REMOTE >";
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lines.Strings(i).startsWith(prefix));
        EXPECT_EQ(lines.Strings(i).size(), prefix.size() + 86 * 3 + 2)
            << i; // the 87th byte: two digits
    }
    EXPECT_EQ(lines.Strings(3).size(), prefix.size() + 39 * 3);
    EXPECT_EQ(lines.Strings(0).mid(prefix.size(), 9), "41 42 43 ");
    EXPECT_EQ(lines.Strings(1).mid(prefix.size(), 3),
              "41 "); // byte 88 (index 87) carries on the pattern
}

TEST_F(Receive, FullLinesInAsciiShowEveryByteOnce) {
    startWithPlaceholder();
    QByteArray batch;
    for (int i = 0; i < 600; ++i)
        batch.append(char('a' + i % 26));
    RenderReceived(lines, batch, TDisplayMode::Ascii);
    const QByteArray prefix = "[14:03:27] REMOTE >";
    ASSERT_EQ(lines.Count(), 3);
    QByteArray shown;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lines.Strings(i).startsWith(prefix));
        // With the prefixes cut off, the joined lines must equal the batch, which catches a byte
        // lost or repeated where one line breaks into the next.
        shown += lines.Strings(i).mid(prefix.size());
    }
    EXPECT_EQ(shown, batch);
    // A line started in this same batch reaches the limit by its text alone; its prefix is not
    // counted, unlike that of a line continued from an earlier call.
    EXPECT_GE(lines.Strings(0).size() - prefix.size(), ReceivedLineLimit);
}

TEST_F(Receive, AContinuedLineCountsItsPrefixTowardsTheLimit) {
    startWithPlaceholder();
    RenderReceived(lines, QByteArray(10, 'x'), TDisplayMode::Ascii);
    RenderReceived(lines, QByteArray(300, 'y'), TDisplayMode::Ascii);
    const QByteArray prefix = "[14:03:27] REMOTE >";
    ASSERT_EQ(lines.Count(), 2);
    // 19 + 10 characters already there: 227 more fill it, the next ends it.
    EXPECT_EQ(lines.Strings(0), prefix + QByteArray(10, 'x') + QByteArray(228, 'y'));
    // What is left of the second batch: 300 - 228 = 72.
    EXPECT_EQ(lines.Strings(1), prefix + QByteArray(72, 'y'));
}

// Codes below 0x20 other than CR show as code 7, while 0x7F and 0xFF pass unchanged. The expected
// literal is split after each \x07 because a following b, c or d would be read as a further hex
// digit of the escape.
TEST_F(Receive, ControlBytesBecomeCode7AndCrIsTheOnlyLineEnd) {
    startWithPlaceholder();
    RenderReceived(lines, QByteArray("a\0b\tc\nd\x1f\x7f\xff\r", 11), TDisplayMode::Ascii);
    EXPECT_EQ(all(), QList<QByteArray>({"[14:03:27] REMOTE >a\x07"
                                        "b\x07"
                                        "c\x07"
                                        "d\x07\x7f\xff",
                                        " "}));
}

// The line "part" never got its CR, but it is no longer the last line once the log has written
// below it. The next bytes take the placeholder and begin a stamped line of their own instead of
// going on with "part".
TEST_F(Receive, AnotherWriterEndsTheLineInProgress) {
    startWithPlaceholder();
    RenderReceived(lines, "part", TDisplayMode::Ascii);
    lines.Add(
        "[14:03:27] COMMAND>Display Set to HEX"); // as the log writes below a line in progress
    lines.Add(" ");
    RenderReceived(lines, "more\r", TDisplayMode::Ascii);
    EXPECT_EQ(all(),
              QList<QByteArray>({"[14:03:27] REMOTE >part", "[14:03:27] COMMAND>Display Set to HEX",
                                 "[14:03:27] REMOTE >more", " "}));
}

TEST_F(Receive, MillisecondStampsAreTakenWhenALineStarts) {
    clock.set(QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27, 42)));
    startWithPlaceholder();
    RenderReceived(lines, "one\rtw", TDisplayMode::Ascii, TTimeStamps::Milliseconds);
    // 42 + 958 ms brings the clock to exactly 14:03:28. The line "tw" still shows 27.042, as its
    // stamp was taken when it began, and the line after it shows :28.
    clock.advanceMs(958);
    // The mode may change in the middle of a line: "o" and CR are appended to "tw" as "6F 0D", and
    // the CR still ends the line.
    RenderReceived(lines, "o\r", TDisplayMode::Hex, TTimeStamps::Milliseconds);
    RenderReceived(lines, "x", TDisplayMode::Ascii, TTimeStamps::Seconds);
    EXPECT_EQ(all(), QList<QByteArray>({"[14:03:27.042] REMOTE >one",
                                        "[14:03:27.042] REMOTE >tw6F 0D", "[14:03:28] REMOTE >x"}));
}

TEST_F(Receive, ThePiecesOfOneTickRenderAsOneBatch) {
    // A tick that takes what waits in slices shows it as if it had come in
    // one: not even a line running past the limit across a cut may differ
    // (written at a slice's end, it would then count its prefix).
    QByteArray batch(300, 'r'); // no CR: past the limit in either mode
    batch += "\rshort\r\r";
    // Runs through the byte values, control codes included, with a CR at least every 61 bytes, so
    // that short lines follow the long one.
    for (int i = 0; i < 500; ++i)
        batch.append(char(i % 61 == 60 ? '\r' : i % 256));
    // Offsets into the batch at which it is cut, in ascending order. 87 and 88 lie around the end
    // of a full hex line, and 1 leaves a first slice of a single byte.
    const QList<QList<qsizetype>> cutsTable = {{1}, {87, 88, 256}, {100, 311, 312, 600}};
    for (const TDisplayMode mode : {TDisplayMode::Ascii, TDisplayMode::Hex}) {
        for (const char* start : {"empty", "placeholder", "line in progress"}) {
            for (const QList<qsizetype>& cuts : cutsTable) {
                TTerminalLines whole, pieces;
                for (TTerminalLines* view : {&whole, &pieces}) {
                    // Both views get the same start. For a line in progress the placeholder comes
                    // first, so that "part" is stamped and its prefix is there to be counted.
                    if (start != std::string_view("empty")) view->Add(" ");
                    if (start == std::string_view("line in progress"))
                        RenderReceived(*view, "part", mode);
                }
                RenderReceived(whole, batch, mode);
                TReceiveRenderer renderer(pieces, mode);
                qsizetype from = 0;
                for (qsizetype cut : cuts) {
                    renderer.Render(QByteArrayView(batch).sliced(from, cut - from));
                    from = cut;
                }
                renderer.Render(QByteArrayView(batch).sliced(from));
                // One Finish closes the whole tick, after the last slice and before the text is
                // read, not one for each slice.
                renderer.Finish();
                EXPECT_EQ(pieces.Text(), whole.Text())
                    << "hex " << (mode == TDisplayMode::Hex) << ", " << start << ", first cut "
                    << cuts.front();
            }
        }
    }
}

// The same comparison with the options that make the renderer remember more between slices: a CR
// may still be joined by an LF, and a sequence may be only half received.
TEST_F(Receive, ThePiecesOfOneTickRenderAsOneBatchWithAnyLineEndsAndColours) {
    // Line ends of every kind, sequences whole and broken, long lines; cut
    // everywhere, also between CR and LF and inside sequences.
    QByteArray batch = "\x1b[1;31mred\r\nstill\x1b[0m\n\rplain\r\r\n\x1b]0;title\x07t\x1b[12\rx";
    batch += QByteArray(300, 'r') + "\x1b[38;2;1;2;3m" + QByteArray(250, 'g') + "\n";
    batch += "\x1b[" + QByteArray(70, '1') + "m\x1b\x1b[m\x1b(B\x1b[?25l\r";
    for (const TDisplayMode mode : {TDisplayMode::Ascii, TDisplayMode::Hex})
        for (const TLineEnds ends : {TLineEnds::Cr, TLineEnds::Lf, TLineEnds::Any})
            for (const bool colours : {false, true}) {
                const TReceiveOptions options{mode, TTimeStamps::Seconds, ends, colours};
                TTerminalLines whole;
                // Each rendering has its own state, so that nothing left over from one batch, such
                // as an open sequence or a colour, reaches another.
                TReceiveState wholeState;
                whole.Add(" ");
                TReceiveRenderer one(whole, options, wholeState);
                one.Render(batch);
                one.Finish();
                // A step of 1 cuts at every possible place; the longer ones put the cuts at
                // varying places inside the line ends and sequences. The last piece may be shorter
                // than the step.
                for (qsizetype step : {1, 3, 7, 64}) {
                    TTerminalLines pieces;
                    TReceiveState state;
                    pieces.Add(" ");
                    TReceiveRenderer renderer(pieces, options, state);
                    for (qsizetype at = 0; at < batch.size(); at += step)
                        renderer.Render(QByteArrayView(batch).sliced(at).first(
                            std::min(step, batch.size() - at)));
                    renderer.Finish();
                    ASSERT_EQ(pieces.Text(), whole.Text())
                        << "hex " << (mode == TDisplayMode::Hex) << ", ends " << int(ends)
                        << ", colours " << colours << ", step " << step;
                    // The text says nothing of colours, so the runs are compared line by line. The
                    // assertion on the text comes first and ends the test on a difference, so this
                    // loop only sees views with the same lines.
                    for (qsizetype i = 0; i < whole.Count(); ++i)
                        ASSERT_EQ(pieces.Runs(i).ToRuns().Runs(), whole.Runs(i).ToRuns().Runs());
                }
            }
}

} // namespace
