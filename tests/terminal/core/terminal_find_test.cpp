#include "terminal/core/receive_render.h"
#include "terminal/core/terminal_find.h"
#include "terminal/core/terminal_lines.h"
#include "tests/support/fixed_clock.h"

#include <gtest/gtest.h>

namespace {

// A small view: received lines, an echo, a command, the placeholder.
class Find : public ::testing::Test {
protected:
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};
    TTerminalLines lines;

    void SetUp() override {
        for (const char* line :
             {"[14:03:27] REMOTE >ok READY", "[14:03:27] LOCAL  >AT+GMR",
              "[14:03:27] REMOTE >ready ready", "[14:03:27] COMMAND>Ready?", " "})
            lines.Add(line);
    }
};

TEST_F(Find, WalksForwardAndBackRoundPastEitherEnd) {
    const struct {
        const char* text;
        bool matchCase;
        bool forward;
        qsizetype line, column; // where the search starts
        TFindMatch match;
        bool wrapped;
    } cases[] = {
        // Matches in order, case ignored, from the first line on.
        {"ready", false, true, 0, 0, {0, 22, 5}, false},
        {"ready", false, true, 0, 23, {2, 19, 5}, false},
        {"ready", false, true, 2, 20, {2, 25, 5}, false},
        {"ready", false, true, 2, 26, {3, 19, 5}, false},
        // Past the last match: round from the top, flagged.
        {"ready", false, true, 3, 20, {0, 22, 5}, true},
        {"ready", false, true, 4, 0, {0, 22, 5}, true},
        // Case matters: the upper-case and capitalised ones drop out.
        {"ready", true, true, 0, 0, {2, 19, 5}, false},
        {"READY", true, true, 1, 0, {0, 22, 5}, true},
        {"Ready", true, true, 0, 0, {3, 19, 5}, false},
        // Backwards: the last match before the start, then round from the end.
        {"ready", false, false, 2, 25, {2, 19, 5}, false},
        {"ready", false, false, 2, 19, {0, 22, 5}, false},
        {"ready", false, false, 0, 22, {3, 19, 5}, true},
        {"ready", true, false, 2, 19, {2, 25, 5}, true},
        // The only match is where the search starts: found there, going round.
        {"GMR", true, true, 1, 23, {1, 22, 3}, true},
        {"GMR", true, false, 1, 22, {1, 22, 3}, true},
        // Nothing: no match, not even with a start beyond the lines.
        {"absent", false, true, 0, 0, {}, false},
        {"absent", false, false, 99, 99, {}, false},
        {"", false, true, 0, 0, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << (c.matchCase ? " case" : "")
                                        << (c.forward ? " forward from " : " back from ") << c.line
                                        << ":" << c.column);
        const TFindPattern pattern(c.text, c.matchCase);
        const TFindResult r = c.forward ? FindForward(lines, pattern, c.line, c.column)
                                        : FindBackward(lines, pattern, c.line, c.column);
        EXPECT_EQ(r.match.line, c.match.line);
        EXPECT_EQ(r.match.column, c.match.column);
        EXPECT_EQ(r.match.length, c.match.length);
        EXPECT_EQ(r.wrapped, c.wrapped);
    }
}

TEST(FindPattern, FoldsTheLettersOfTheCodePageOnly) {
    const struct {
        QByteArray pattern, text;
        qsizetype at; // without match case
    } cases[] = {
        {"abc", "xxABCxx", 2},
        {"\xC9T\xC9", "l'\xE9t\xE9", 2}, // accented capitals and small letters
        {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", 0},
        {"\xD7", "\xF7", -1}, // multiplication and division signs are no pair
        {"[", "{", -1},       // neither are these, though 32 apart
        {QByteArray("a\0b", 3), QByteArray("xA\0B", 4), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.toHex().toStdString());
        EXPECT_EQ(TFindPattern(c.pattern, false).IndexIn(c.text), c.at);
        EXPECT_EQ(TFindPattern(c.pattern, true).IndexIn(c.text), c.text.indexOf(c.pattern));
    }
}

TEST(FindPattern, FindsEveryOverlappingStartAndStaysWithinTheText) {
    const TFindPattern aa("aa", true);
    EXPECT_EQ(aa.IndexIn("baaa", 0), 1);
    EXPECT_EQ(aa.IndexIn("baaa", 2), 2);
    EXPECT_EQ(aa.IndexIn("baaa", 3), -1);
    EXPECT_EQ(aa.IndexIn("baaa", -4), 1);
    EXPECT_EQ(aa.LastIndexIn("baaa", 99), 2);
    EXPECT_EQ(aa.LastIndexIn("baaa", 2), 1);
    EXPECT_EQ(aa.LastIndexIn("baaa", 1), -1);
    EXPECT_EQ(TFindPattern("longer", true).IndexIn("long"), -1);
    EXPECT_EQ(TFindPattern("ab", true).IndexIn(QByteArrayView()), -1);
}

TEST(FindPattern, AgreesWithAPlainSearchWhereverTheMatchAndTheSearchStart) {
    // Every length around the sixteen places looked at together, every place
    // of the match in it, every start before and just after it.
    for (const QByteArray& needle : {QByteArray("q"), QByteArray("qZ"), QByteArray(20, 'q')})
        for (qsizetype length = needle.size(); length <= 70; ++length)
            for (qsizetype at = 0; at + needle.size() <= length; ++at) {
                QByteArray text(length, 'z');
                text.replace(at, needle.size(), needle.toUpper());
                for (qsizetype from = 0; from <= at + 1; ++from) {
                    const qsizetype plain = text.toLower().indexOf(needle.toLower(), from);
                    ASSERT_EQ(TFindPattern(needle, false).IndexIn(text, from), plain)
                        << needle.size() << " in " << length << " at " << at << " from " << from;
                }
            }
}

TEST_F(Find, AMatchSplitByAReceivedLineInProgressIsFoundOnceItIsWhole) {
    RenderReceived(lines, "status: ALA", TDisplayMode::Ascii);
    const TFindPattern alarm("alarm", false);
    EXPECT_FALSE(FindForward(lines, alarm, 0, 0).match.IsValid());
    const qsizetype inProgress = lines.Count() - 1;
    RenderReceived(lines, "RM 3\r", TDisplayMode::Ascii);
    const TFindResult r = FindForward(lines, alarm, 0, 0);
    EXPECT_EQ(r.match, (TFindMatch{inProgress, 27, 5}));
    EXPECT_EQ(lines.Strings(inProgress), "[14:03:27] REMOTE >status: ALARM 3");
    // A line ended by its length splits a text that runs on: no match spans two lines.
    lines.Clear();
    RenderReceived(lines, QByteArray(255, '.') + "ALARM\r", TDisplayMode::Ascii);
    EXPECT_FALSE(FindForward(lines, alarm, 0, 0).match.IsValid());
}

// A search with no time left at each run looks at a few lines at a time.
// It gives the answer the whole search gives, and sees lines that arrive
// while it is under way.
TEST(FindSearch, InSlicesGivesTheWholeSearchesAnswerAndSeesLinesAddedMeanwhile) {
    TTerminalLines lines;
    for (int i = 0; i < 20000; ++i)
        lines.Add("[14:03:27] REMOTE >reading " + QByteArray::number(i) +
                  (i == 15000 ? " needle" : ""));
    lines.Add(" ");
    auto inSlices = [&](TFindSearch search, int* runs) {
        *runs = 1;
        while (!search.Run(lines, QDeadlineTimer(0)))
            ++*runs;
        EXPECT_TRUE(search.Done());
        return search.Result();
    };
    const struct {
        const char* text;
        TFindDirection direction;
        qsizetype line;
    } cases[] = {
        {"needle", TFindDirection::Forward, 100},
        {"needle", TFindDirection::Forward, 16000}, // round past the end
        {"needle", TFindDirection::Backward, 100},  // round past the top
        {"needle", TFindDirection::Backward, 19000},
        {"absent", TFindDirection::Forward, 100},
        {"absent", TFindDirection::Backward, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " from " << c.line);
        const TFindPattern pattern(c.text, false);
        const bool forward = c.direction == TFindDirection::Forward;
        int runs = 0;
        const TFindResult sliced = inSlices(TFindSearch(pattern, c.direction, c.line, 0), &runs);
        const TFindResult whole = forward ? FindForward(lines, pattern, c.line, 0)
                                          : FindBackward(lines, pattern, c.line, 0);
        EXPECT_EQ(sliced.match, whole.match);
        EXPECT_EQ(sliced.wrapped, whole.wrapped);
        EXPECT_GT(runs, 2);
    }

    // Lines that come while a search is under way: found once it gets there.
    const TFindPattern late("late arrival", true);
    TFindSearch forward(late, TFindDirection::Forward, 0, 0);
    TFindSearch backward(late, TFindDirection::Backward, 15000, 0);
    EXPECT_FALSE(forward.Run(lines, QDeadlineTimer(0)));
    EXPECT_FALSE(backward.Run(lines, QDeadlineTimer(0)));
    lines.SetLastLine("[14:03:28] REMOTE >a late arrival");
    lines.Add(" ");
    EXPECT_TRUE(forward.Run(lines, QDeadlineTimer::Forever));
    EXPECT_EQ(forward.Result().match, (TFindMatch{20000, 21, 12}));
    EXPECT_FALSE(forward.Result().wrapped);
    EXPECT_TRUE(backward.Run(lines, QDeadlineTimer::Forever));
    EXPECT_EQ(backward.Result().match, (TFindMatch{20000, 21, 12}));
    EXPECT_TRUE(backward.Result().wrapped);

    // Cleared under way: it ends without a match rather than read past the lines.
    TFindSearch cleared(late, TFindDirection::Backward, 15000, 0);
    EXPECT_FALSE(cleared.Run(lines, QDeadlineTimer(0)));
    lines.Clear();
    EXPECT_TRUE(cleared.Run(lines, QDeadlineTimer::Forever));
    EXPECT_FALSE(cleared.Result().match.IsValid());
}

} // namespace
