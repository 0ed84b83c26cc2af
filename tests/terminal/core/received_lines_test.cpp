// The received lines the view completes, as the plot reads them.

#include "terminal/core/line_prefix.h"
#include "terminal/core/receive_render.h"
#include "terminal/core/received_lines.h"
#include "terminal/core/terminal_lines.h"
#include "tests/support/fixed_clock.h"

#include <gtest/gtest.h>

namespace {

// A view and a reader that follows it. The tests write into the view first and then ask the reader
// what has been completed since its last Take.
class ReceivedLines : public ::testing::Test {
protected:
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};
    TTerminalLines lines;
    TReceivedLines reader;

    // "number:text" of each line taken.
    QList<QByteArray> take(bool hex = false) {
        std::vector<TReceivedLine> out;
        reader.Take(lines, hex, out);
        QList<QByteArray> list;
        for (const TReceivedLine& l : out)
            list << QByteArray::number(l.number) + ':' + l.text;
        return list;
    }
    void receive(const QByteArray& bytes, TDisplayMode mode = TDisplayMode::Ascii) {
        RenderReceived(lines, bytes, mode);
    }
    // Writes as the log does: the command goes over the last line and a new placeholder follows.
    // Use it only after a completed line, since it would overwrite one in progress.
    void command(const QByteArray& text) {
        lines.SetLastLine(LinePrefix(TLineTag::Command) + text);
        lines.Add(" ");
    }
};

TEST_F(ReceivedLines, OnlyCompleteReceivedLinesWithTheirText) {
    reader.Start(lines);
    receive("1,2\r3,");
    EXPECT_EQ(take(), QList<QByteArray>({"0:1,2"})); // the first line of an empty view: no stamp
    EXPECT_EQ(take(), QList<QByteArray>());          // "3," is in progress
    receive("4\r\n5\r");
    command("Disonnect 14/12/2024");
    EXPECT_EQ(take(), QList<QByteArray>({"1:3,4", "2:\x07"
                                                  "5"}));
    receive("4,1 \r", TDisplayMode::Hex); // read back to its bytes
    receive("zz\r");                      // not hex after all: as it shows
    EXPECT_EQ(take(true), QList<QByteArray>({"4:4,1 \r", "5:zz"}));
}

// Start makes the last line, number 1 with "1" in it, the first to be read. It is taken once "2"
// and the CR complete it, with the text from before Start included.
TEST_F(ReceivedLines, ItStartsAtTheLastLineAndNumbersOnPastAClear) {
    receive("old\r1");
    reader.Start(lines);
    receive("2\r3\r");
    EXPECT_EQ(take(), QList<QByteArray>({"1:12", "2:3"}));
    EXPECT_EQ(reader.IndexOf(2, lines), 2);

    // Comes before Clear, while the lines can still be counted. With 4 lines gone, index 0 now
    // stands for number 4, so number 5 is found at index 1 and number 2 nowhere.
    reader.Cleared(lines); // the view held 4 lines
    lines.Clear();
    EXPECT_EQ(reader.IndexOf(2, lines), -1);
    receive("4\r5\r");
    EXPECT_EQ(take(), QList<QByteArray>({"4:4", "5:5"}));
    EXPECT_EQ(reader.IndexOf(5, lines), 1);
}

TEST_F(ReceivedLines, AFloodIsPassedOverToTheNewestLines) {
    reader.Start(lines);
    receive("1\r2\r3\r4\r5\r6\r");
    std::vector<TReceivedLine> out;
    // Six lines are complete and two may be taken: the result is the 4 passed over, and numbering
    // goes on across them. A later Take with nothing new empties the list.
    EXPECT_EQ(reader.Take(lines, false, out, 2), 4);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].number, 4);
    EXPECT_EQ(out[1].text, "6");
    EXPECT_EQ(reader.Take(lines, false, out, 2), 0);
    EXPECT_TRUE(out.empty());
}

TEST(ReceivedText, TheTagMarksAReceivedLine) {
    QByteArrayView text;
    EXPECT_TRUE(ReceivedText("[14:03:27.042] REMOTE >x", false, text));
    EXPECT_EQ(text, "x");
    EXPECT_FALSE(ReceivedText("[14:03:27] COMMAND>Connect", false, text));
    EXPECT_FALSE(ReceivedText("[14:03:27] LOCAL  >1,2", false, text));
    EXPECT_FALSE(ReceivedText("1,2", false, text)); // unstamped, not first
    EXPECT_TRUE(ReceivedText("1,2", true, text));
    // Being the first line excuses a missing stamp, not another tag: the first tag decides, and a
    // received tag further on is only text.
    EXPECT_FALSE(ReceivedText("[x] LOCAL  >] REMOTE >", true, text));
}

} // namespace
