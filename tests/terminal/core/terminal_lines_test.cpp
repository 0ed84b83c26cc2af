/*
 * Writes text into TTerminalLines with Add, SetLastLine and SetStrings and reads it back by line,
 * by colour run and as one text. A written text is cut into lines before it is kept, and the last
 * line can be rewritten while the earlier ones stay as they were. Later tests cover the Changed
 * signal, saving to a file and writes that run out of memory. Each test fills a store of its own.
 */
#include "platform/base/exceptions.h"
#include "terminal/core/terminal_lines.h"
#include "tests/support/temp_program.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Copies the lines out in order, so one comparison checks their count, order and bytes together.
QList<QByteArray> all(const TTerminalLines& lines) {
    QList<QByteArray> list;
    for (qsizetype i = 0; i < lines.Count(); ++i)
        list.append(lines.Strings(i));
    return list;
}

TEST(TerminalLines, AnEmptyViewReadsEmptyAndTakesItsFirstLineByReplace) {
    TTerminalLines lines;
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(lines.LastLine(), "");
    EXPECT_FALSE(lines.EndsWithPlaceholder());
    // With no line to replace, this write adds one: the count goes from 0 to 1 and the blank comes
    // second.
    lines.SetLastLine("first");
    lines.Add(" ");
    EXPECT_EQ(all(lines), QList<QByteArray>({"first", " "}));
    EXPECT_TRUE(lines.EndsWithPlaceholder());
    lines.Clear();
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(lines.MaxLength(), 0);
}

// Each CR LF ends a line and opens the next, so n pairs give n + 1 lines: two pairs alone give
// three empty ones. A lone CR or LF, the pair LF CR and a NUL stay inside the line.
TEST(TerminalLines, AWrittenTextIsSplitAtCrLfOnly) {
    const struct {
        QByteArray text;
        QList<QByteArray> lines;
    } cases[] = {
        {"echo\r\n", {"echo", ""}}, {"a\r\nb", {"a", "b"}},
        {"a\rb\nc", {"a\rb\nc"}},   {"a\n\rb", {"a\n\rb"}},
        {"\r\n\r\n", {"", "", ""}}, {QByteArray("z\0z", 3), {QByteArray("z\0z", 3)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toHex().toStdString());
        TTerminalLines add;
        add.Add(c.text);
        EXPECT_EQ(all(add), c.lines);

        TTerminalLines replace;
        replace.Add("keep");
        replace.Add(" ");
        replace.SetLastLine(c.text);
        EXPECT_EQ(all(replace), QList<QByteArray>({"keep"}) + c.lines);
        EXPECT_EQ(replace.CaretLine(), replace.Count() - 1);
        EXPECT_EQ(replace.CaretColumn(), c.lines.last().size());
    }
}

TEST(TerminalLines, ReplacingAnyLineKeepsTheOthers) {
    TTerminalLines lines;
    for (int i = 0; i < 5; ++i)
        lines.Add(QByteArray::number(i));
    lines.SetStrings(1, "one, now longer");
    lines.SetStrings(4, "");
    lines.SetStrings(4, "four");
    // The argument refers to the very line being replaced, so its bytes must survive until the
    // write has taken them.
    lines.SetLastLine(lines.View(4)); // from its own text
    EXPECT_EQ(all(lines), QList<QByteArray>({"0", "one, now longer", "2", "3", "four"}));
    EXPECT_EQ(lines.MaxLength(), 15);
}

TEST(TerminalLines, KeepRunsOfColourWithTheirLines) {
    TTextAttr red, green;
    red.fg = TColour::Indexed(1);
    green.bg = TColour::Rgb(0, 200, 0);
    TAttrRuns runs;
    // A run holds from its column up to the next one: red covers columns 2 to 4, and the plain
    // attribute at 5 ends it.
    runs.Set(2, red);
    runs.Set(5, TTextAttr());
    runs.Set(20, green); // past the end of the text: says nothing
    auto runsOf = [](const TTerminalLines& l, qsizetype i) { return l.Runs(i).ToRuns().Runs(); };
    const std::vector<TAttrRun> kept{{2, red}, {5, TTextAttr()}};

    TTerminalLines lines;
    lines.Add("plain");
    lines.Add("coloured", runs);
    lines.Add("after");
    EXPECT_TRUE(lines.Runs(0).empty());
    EXPECT_EQ(runsOf(lines, 1), kept);
    EXPECT_EQ(lines.Strings(1), "coloured");
    EXPECT_EQ(lines.Strings(2), "after");
    EXPECT_EQ(lines.MaxLength(), 8);

    // The last line rewritten in its place, with runs and then without.
    for (int i = 0; i < 3; ++i) {
        lines.SetLastLine("after, longer " + QByteArray::number(i), runs);
        EXPECT_EQ(runsOf(lines, 2), kept);
    }
    lines.SetLastLine("after");
    EXPECT_TRUE(lines.Runs(2).empty());
    EXPECT_EQ(lines.Strings(2), "after");
    EXPECT_EQ(runsOf(lines, 1), kept);

    // Split at CR LF, each part keeps its own runs.
    TAttrRuns across;
    // Red starts at column 1 of the joined text and nothing ends it, so the second part begins
    // inside it and gets a run at its own column 0.
    across.Set(1, red);
    lines.Add("ab\r\ncdef", across);
    EXPECT_EQ(runsOf(lines, 3), (std::vector<TAttrRun>{{1, red}}));
    EXPECT_EQ(runsOf(lines, 4), (std::vector<TAttrRun>{{0, red}}));
    EXPECT_EQ(lines.Text(), "plain\r\ncoloured\r\nafter\r\nab\r\ncdef"); // text alone
}

TEST(TerminalLines, UpdatesAreAnnouncedOnceAtTheEnd) {
    TTerminalLines lines;
    QSignalSpy changed(&lines, &TTerminalLines::Changed);
    lines.Add("a");
    EXPECT_EQ(changed.count(), 1);
    lines.BeginUpdate();
    lines.Add("b");
    // Replaces b, so two writes of different kinds share the one signal sent by EndUpdate.
    lines.SetLastLine("c");
    EXPECT_EQ(changed.count(), 1);
    lines.EndUpdate();
    EXPECT_EQ(changed.count(), 2);
    lines.BeginUpdate();
    lines.EndUpdate(); // nothing written, nothing announced
    EXPECT_EQ(changed.count(), 2);
}

TEST(TerminalLines, SavesEveryLineWithCrLfAndHoldsManyLines) {
    TempProgramFolder program;
    TTerminalLines lines;
    lines.Add("[12:00:00] REMOTE >hi");
    lines.Add(QByteArray("\x07\xff\0", 3));
    lines.Add(" ");
    lines.SaveToFile(program.path("capture.txt"));
    // The file has CR LF after the last line too, while Text puts it only between lines: 31 bytes
    // against 29. The lengths are spelled out because the text holds a NUL.
    EXPECT_EQ(program.read("capture.txt"),
              QByteArray("[12:00:00] REMOTE >hi\r\n\x07\xff\0\r\n \r\n", 31));
    EXPECT_EQ(lines.Text(), QByteArray("[12:00:00] REMOTE >hi\r\n\x07\xff\0\r\n ", 29));

    // Lines that do not fit the rest of a block, and one larger than a block.
    const QByteArray big(3 << 20, 'b');
    for (int i = 0; i < 200000; ++i)
        lines.Add(QByteArray(40, char('a' + i % 26)));
    lines.Add(big);
    EXPECT_EQ(lines.Count(), 3 + 200000 + 1);
    // Three lines came before the loop, hence the offset; 12345 % 26 is 21, the letter v.
    EXPECT_EQ(lines.Strings(3 + 12345), QByteArray(40, char('a' + 12345 % 26)));
    EXPECT_EQ(lines.Strings(lines.Count() - 1), big);
    // Saved straight from the store, the big line and the many small ones alike.
    lines.SaveToFile(program.path("capture.txt"));
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
    EXPECT_TRUE(program.read("capture.txt") == lines.Text() + "\r\n");

    program.makeUnwritable();
    EXPECT_THROW(lines.SaveToFile(program.path("not-a-folder/capture.txt")), EFCreateError);
}

TEST(TerminalLines, AWriteThatFindsNoMemoryLeavesEveryLineAsItWas) {
    TTerminalLines lines;
    lines.SetStoreLimitForTesting(2 << 20); // one block
    lines.Add("first");
    lines.Add("growing");
    const QList<QByteArray> before = {"first", "growing"};
    auto all = [&] {
        QList<QByteArray> list;
        for (qsizetype i = 0; i < lines.Count(); ++i)
            list.append(lines.Strings(i));
        return list;
    };
    // The last line, rewritten longer than the store can hold, and a new one.
    EXPECT_THROW(lines.SetLastLine(QByteArray(3 << 20, 'g')), std::bad_alloc);
    EXPECT_EQ(all(), before);
    EXPECT_THROW(lines.Add(QByteArray(3 << 20, 'n')), std::bad_alloc);
    EXPECT_EQ(all(), before);
    // What still fits is written, and the kept lines stay whole.
    lines.Add("small");
    EXPECT_EQ(all(), before + QList<QByteArray>({"small"}));
}

} // namespace
