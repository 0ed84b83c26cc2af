// The receive tick's two choices: which bytes end a line, and ANSI colours;
// and highlight rules over the lines they make.

#include "terminal/core/highlight_rules.h"
#include "terminal/core/receive_render.h"
#include "terminal/core/terminal_lines.h"
#include "tests/support/fixed_clock.h"

#include <gtest/gtest.h>

namespace {

// It is 19 bytes long, so 19 is the column where a line's received text begins in the runs
// expected below.
const QByteArray P = "[14:03:27] REMOTE >";
// The colour codes 31 and 32 select these: the index is the code less 30.
constexpr uint32_t Red = TColour::Indexed(1);
constexpr uint32_t Green = TColour::Indexed(2);

TTextAttr fg(uint32_t colour) {
    TTextAttr a;
    a.fg = colour;
    return a;
}

// The view, the state and the options last for a whole test. A case that must start afresh clears
// the view, adds the placeholder and resets the state itself.
class ReceiveOptions : public ::testing::Test {
protected:
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};
    TTerminalLines lines;
    TReceiveState state;
    TReceiveOptions options;

    // The first received line takes the place of this placeholder and gets a stamp; each finished
    // line then leaves a new one below it.
    ReceiveOptions() { lines.Add(" "); }

    // One tick's bytes, in one piece.
    void tick(const QByteArray& bytes) {
        // A new renderer per tick, so a change to the options between two ticks takes effect; just
        // the view and the state carry over.
        TReceiveRenderer r(lines, options, state);
        r.Render(bytes);
        r.Finish();
    }
    QList<QByteArray> all() const {
        QList<QByteArray> list;
        for (qsizetype i = 0; i < lines.Count(); ++i)
            list.append(lines.Strings(i));
        return list;
    }
    // Each run gives the column where its attributes begin, and they hold up to the next run or
    // the line's end. Text before the first run has the default look.
    std::vector<TAttrRun> runs(qsizetype line) const { return lines.Runs(line).ToRuns().Runs(); }
};

TEST_F(ReceiveOptions, LineEndsAsChosen) {
    // With Any, CR LF is one end even when a tick falls between the two: "a\r" then "\nb\r\n"
    // gives two lines and no empty one. LF CR is two ends, so "a\n\rb" has an empty line in the
    // middle.
    const struct {
        TLineEnds ends;
        // In hex the end bytes are shown in the line they end, and a blank follows the last byte
        // while the line is open. With Any, "ab\r" stays open as "61 62 0D " because an LF may
        // still come and belong to it; any other byte would start a new line.
        TDisplayMode mode;
        QList<QByteArray> ticks;
        QList<QByteArray> shown; // after the view's first line, the placeholder
    } cases[] = {
        {TLineEnds::Lf,
         TDisplayMode::Ascii,
         {"temp=21\ntemp=22\n"},
         {P + "temp=21", P + "temp=22", " "}},
        {TLineEnds::Lf, TDisplayMode::Ascii, {"a\r\nb"}, {P + "a\x07", P + "b"}},
        {TLineEnds::Any,
         TDisplayMode::Ascii,
         {"a\r\nb\rc\nd"},
         {P + "a", P + "b", P + "c", P + "d"}},
        {TLineEnds::Any, TDisplayMode::Ascii, {"a\r", "\nb\r\n"}, {P + "a", P + "b", " "}},
        {TLineEnds::Any, TDisplayMode::Ascii, {"\r\n\r\n"}, {P, P, " "}},
        {TLineEnds::Any, TDisplayMode::Ascii, {"a\n\rb"}, {P + "a", P, P + "b"}},
        // Sequences between CR and LF show nothing, so the pair stays one end.
        {TLineEnds::Any, TDisplayMode::Ascii, {"a\r\x1b[0m\nb\r\n"}, {P + "a", P + "b", " "}},
        {TLineEnds::Lf, TDisplayMode::Hex, {"ab\r\nc"}, {P + "61 62 0D 0A", P + "63 "}},
        {TLineEnds::Any,
         TDisplayMode::Hex,
         {"ab\r\ncd\re"},
         {P + "61 62 0D 0A", P + "63 64 0D", P + "65 "}},
        {TLineEnds::Any, TDisplayMode::Hex, {"ab\r"}, {P + "61 62 0D "}},
        {TLineEnds::Any, TDisplayMode::Hex, {"ab\r", "\n"}, {P + "61 62 0D 0A", " "}},
        {TLineEnds::Any, TDisplayMode::Hex, {"\r\r\n\n"}, {P + "0D", P + "0D 0A", P + "0A", " "}},
        {TLineEnds::Cr, TDisplayMode::Hex, {"a\r\n"}, {P + "61 0D", P + "0A "}},
    };
    for (const auto& c : cases) {
        lines.Clear();
        lines.Add(" ");
        // A CR waiting for its LF, or a sequence half received, would otherwise carry over into
        // the next case.
        state = TReceiveState();
        options.lineEnds = c.ends;
        options.mode = c.mode;
        // Decided by the first tick alone, so a case with sequences needs an ESC there to have
        // them interpreted.
        options.ansiColours = c.ticks.front().contains('\x1b');
        for (const QByteArray& t : c.ticks)
            tick(t);
        // The ticks are joined with "|", so 7c in the printed hex marks a tick's end.
        EXPECT_EQ(all(), c.shown) << c.ticks.join("|").toHex(' ').toStdString();
    }
}

TEST_F(ReceiveOptions, ALineIsStampedWhenItsFirstByteCame) {
    // A device that logs once a minute with CR LF: with CR alone the LF
    // opens each next line a minute early.
    for (const TLineEnds ends : {TLineEnds::Any, TLineEnds::Lf}) {
        lines.Clear();
        lines.Add(" ");
        // The pass before moved the clock on by a minute, so it is set back here.
        clock.set(QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27)));
        options.lineEnds = ends;
        tick("first\r\n");
        clock.advance(60);
        tick("second\r\n");
        // With LF alone the CR is an ordinary control byte of the text and shows as \x07.
        const QByteArray cr = ends == TLineEnds::Lf ? "\x07" : "";
        EXPECT_EQ(all(),
                  QList<QByteArray>({P + "first" + cr, "[14:04:27] REMOTE >second" + cr, " "}));
    }
}

TEST_F(ReceiveOptions, ColoursRunWithTheirTextAcrossLinesAndTicks) {
    options.lineEnds = TLineEnds::Any;
    options.ansiColours = true;
    const QByteArray esp = "\x1b[0;32mI (312) cpu_start: Starting scheduler.\x1b[0m\r\n";
    // Red is not reset before the line end, so it goes on into the next line until the reset.
    tick(esp + "\x1b[31mred\r\nstill red\x1b[0m plain\r\n");
    EXPECT_EQ(all(), QList<QByteArray>({P + "I (312) cpu_start: Starting scheduler.", P + "red",
                                        P + "still red plain", " "}));
    EXPECT_EQ(runs(0), (std::vector<TAttrRun>{{19, fg(Green)}}));
    EXPECT_EQ(runs(1), (std::vector<TAttrRun>{{19, fg(Red)}}));
    // "still red" is nine characters, so the default look returns at column 19 + 9 = 28.
    EXPECT_EQ(runs(2), (std::vector<TAttrRun>{{19, fg(Red)}, {28, TTextAttr()}}));
    EXPECT_TRUE(runs(3).empty());

    // Split anywhere, also inside a sequence, over ticks: the same lines.
    for (qsizetype cut = 1; cut < esp.size(); ++cut) {
        TTerminalLines whole, split;
        // Each view needs its own state, or the split rendering would go on from what the whole
        // one left.
        TReceiveState a, b;
        for (TTerminalLines* v : {&whole, &split})
            v->Add(" ");
        // Both parts hold at least one byte. The last cut falls between CR and LF, so the second
        // tick is a lone LF that must not add a line.
        for (const QByteArray& t : {esp.left(cut), esp.mid(cut)}) {
            TReceiveRenderer r(split, options, b);
            r.Render(t);
            r.Finish();
        }
        TReceiveRenderer r(whole, options, a);
        r.Render(esp);
        r.Finish();
        EXPECT_EQ(split.Text(), whole.Text()) << cut;
        EXPECT_EQ(split.Runs(0).ToRuns().Runs(), whole.Runs(0).ToRuns().Runs()) << cut;
    }
}

TEST_F(ReceiveOptions, OtherSequencesShowNothingAndBrokenOnesShowTheirBytes) {
    options.ansiColours = true;
    // In the case of 70 digits, ESC, "[" and 62 digits make the 64 bytes a sequence may hold. They
    // are shown as text, and the remaining eight digits and the "m" follow as ordinary bytes.
    const struct {
        QByteArray bytes;
        QByteArray shown;
    } cases[] = {
        {"\x1b[2J\x1b[Hhello\x1b[K\x1b]0;title\x07!\x1b(B\x1b[?25l\r", "hello!"},
        {"a\x1b[12\rb\r", "a\x07[12"}, // then "b"
        {"\x1b[" + QByteArray(70, '1') + "m\r",
         "\x07[" + QByteArray(62, '1') + QByteArray(8, '1') + "m"},
        {"x\x1b\x1b[1my\r", "x\x07y"},
        {"\x1b]0;title\nz\r", "\x07]0;title\x07z"}, // the LF breaks it, shown as ever
    };
    for (const auto& c : cases) {
        lines.Clear();
        lines.Add(" ");
        state = TReceiveState();
        tick(c.bytes);
        EXPECT_EQ(lines.Strings(0), P + c.shown) << c.bytes.toHex(' ').toStdString();
    }
    EXPECT_EQ(all().last(), " ");

    // Without colours the codes are bytes as before; in hex every byte shows.
    lines.Clear();
    options.ansiColours = false;
    // The cleared view has no placeholder this time, so this first line gets no stamp, while the
    // hex line after it does.
    tick("\x1b[31mx\r");
    options.ansiColours = true;
    options.mode = TDisplayMode::Hex;
    tick("\x1b[31mx\r");
    EXPECT_EQ(all(), QList<QByteArray>({"\x07[31mx", P + "1B 5B 33 31 6D 78 0D", " "}));
}

TEST_F(ReceiveOptions, ColoursOnLineEditingShowsTheLineAsTyped) {
    options.ansiColours = true;
    // BS moves the cursor left without erasing, and text then overwrites. "kernal\b \b\b \b"
    // blanks the "l" and the "a" and leaves the cursor after "kern", so "el" makes "kernel".
    // Erasing to the end cuts the line at the cursor: "version" with three BS becomes "vers", and
    // "al" makes "versal". The cursor stops at the first character after the stamp.
    const struct {
        const char* what;
        QList<QByteArray> ticks;
        QByteArray shown; // the first line, after its stamp
    } cases[] = {
        {"shell echo of a rubbed-out letter", {"uart:~$ kernal\b \b\b \bel"}, "uart:~$ kernel"},
        {"erase to the end", {"uart:~$ abc\b\b\x1b[Kxy"}, "uart:~$ axy"},
        {"erase to the end, with 0", {"abcdef\b\b\b\x1b[0K!"}, "abc!"},
        {"over ticks", {"version\b", "\b\b", "\x1b[K", "al"}, "versal"},
        {"a split sequence", {"abc\b\x1b[", "K"}, "ab"},
        {"not into the stamp", {"ab\b\b\b\bX"}, "Xb"},
        {"overwriting runs past the end", {"abc\b\bXYZW"}, "aXYZW"},
        {"erasing other parts of the line shows nothing", {"abc\b\x1b[1K\x1b[2Kd"}, "abd"},
        {"a control byte written over", {"ab\b\x01"}, "a\x07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines.Clear();
        lines.Add(" ");
        state = TReceiveState();
        for (const QByteArray& t : c.ticks)
            tick(t);
        EXPECT_EQ(lines.Strings(0), P + c.shown);
    }

    // A line ends where it ends, whatever the cursor; the next starts afresh.
    lines.Clear();
    lines.Add(" ");
    // The cursor stands on "b" when the CR comes, yet "bc" stays and "new" begins a line of its
    // own.
    tick("abc\b\b\rnew\r");
    EXPECT_EQ(all(), QList<QByteArray>({P + "abc", P + "new", " "}));

    // Written over in another colour: the colour covers those characters only.
    lines.Clear();
    lines.Add(" ");
    tick("\x1b[31mabcd\b\b\b\x1b[32mX\x1b[0m");
    EXPECT_EQ(lines.Strings(0), P + "aXcd");
    // Three BS from the end of "abcd" put the cursor on "b", column 20. The green "X" splits the
    // red run there, and red resumes at 21.
    EXPECT_EQ(runs(0), (std::vector<TAttrRun>{{19, fg(Red)}, {20, fg(Green)}, {21, fg(Red)}}));

    // Without colours BS is a byte, shown as ever.
    options.ansiColours = false;
    lines.Clear();
    lines.Add(" ");
    tick("ab\b \b\x1b[K");
    EXPECT_EQ(lines.Strings(0), P + "ab\x07 \x07\x07[K");
}

TEST_F(ReceiveOptions, ASequenceHeldAtATicksEndWaitsForTheRestOrTheStreamsEnd) {
    options.ansiColours = true;
    tick("a\x1b[3");
    EXPECT_TRUE(state.HoldsEscape());
    // The held bytes are not shown yet, since the next tick may complete them.
    EXPECT_EQ(all(), QList<QByteArray>({P + "a"}));
    tick("1mb\r");
    EXPECT_EQ(all(), QList<QByteArray>({P + "ab", " "}));
    // The "1m" of the second tick completes code 31, so the colour begins at "b", one column after
    // the "a".
    EXPECT_EQ(runs(0), (std::vector<TAttrRun>{{20, fg(Red)}}));

    // The link closes with a sequence half received: its bytes are shown.
    tick("c\x1b[1;");
    {
        TReceiveRenderer r(lines, options, state);
        // Tells the renderer that no more bytes will come, so the held ones are released as text;
        // Finish alone would keep them for the next tick.
        r.EndOfStream();
        r.Finish();
    }
    EXPECT_FALSE(state.HoldsEscape());
    EXPECT_EQ(lines.LastLine(), P + "c\x07[1;");
    // Colours switched off while a sequence is held: its bytes are shown.
    lines.Add(" ");
    // Held with colours on; the next tick has them off, so these bytes come out first and "2m"
    // follows as plain text.
    tick("\x1b[4");
    options.ansiColours = false;
    tick("2m\r");
    EXPECT_EQ(all().mid(2), QList<QByteArray>({P + "\x07[42m", " "}));
}

// One LF is too little to judge by, but three without a CR are enough. A single CR LF among the
// lines rules it out, and a new link forgets what was counted.
TEST_F(ReceiveOptions, TellsWhenLinesEndWithLfAlone) {
    tick("temp=21\n");
    EXPECT_FALSE(state.LooksLfOnly());
    tick("temp=22\ntemp=23\n");
    EXPECT_TRUE(state.LooksLfOnly());
    TReceiveState crLf;
    TReceiveRenderer r(lines, options, crLf);
    r.Render("a\nb\nc\r\nd\n");
    EXPECT_FALSE(crLf.LooksLfOnly());
    state.NewLink();
    EXPECT_FALSE(state.LooksLfOnly());
}

TEST_F(ReceiveOptions, HighlightsColourLinesOverTheirAnsiColours) {
    QList<THighlightRule> rules = DefaultHighlightRules();
    for (THighlightRule& r : rules)
        r.enabled = true;
    THighlightRule regex;
    regex.enabled = true;
    regex.regex = true;
    regex.pattern = "t(em)p=\\d+";
    // Colours just the matched text: "temp=21" is seven characters, from column 19 up to 26.
    regex.wholeLine = false;
    regex.fg = TColour::Rgb(0, 0, 255);
    rules.append(regex);
    const THighlighter highlighter(rules);
    // The options hold a pointer, so the highlighter has to live as long as ticks are rendered
    // with them.
    options.highlights = &highlighter;
    options.ansiColours = true;
    options.lineEnds = TLineEnds::Any;
    tick("\x1b[32mboot ERROR: disk\x1b[0m\r\n"
         "Warning and error\r\n"
         "temp=21 ok\r\n"
         "nothing\r\n");
    // The second line matches both the warning and the error rule; the error rule stands first in
    // the list, so its colours are expected for both lines.
    const TTextAttr error = [&] {
        TTextAttr a;
        a.fg = rules[0].fg;
        a.bg = rules[0].bg;
        return a;
    }();
    // Whole line, stamp included; case does not matter; the first rule wins.
    EXPECT_EQ(runs(0), (std::vector<TAttrRun>{{0, error}}));
    EXPECT_EQ(runs(1), (std::vector<TAttrRun>{{0, error}}));
    // The match only; the regular expression.
    EXPECT_EQ(runs(2),
              (std::vector<TAttrRun>{{19, fg(TColour::Rgb(0, 0, 255))}, {26, TTextAttr()}}));
    EXPECT_TRUE(runs(3).empty());

    // A background alone keeps the text's own colour.
    QList<THighlightRule> bgOnly{rules[1]};
    const THighlighter warning(bgOnly);
    options.highlights = &warning;
    tick("\x1b[31mwarning\x1b[0m!\r\n");
    TTextAttr redOnYellow = fg(Red);
    redOnYellow.bg = rules[1].bg;
    TTextAttr yellow;
    yellow.bg = rules[1].bg;
    // The background covers the whole line from the stamp on, while red stays on the seven letters
    // of "warning", columns 19 to 25.
    EXPECT_EQ(runs(4), (std::vector<TAttrRun>{{0, yellow}, {19, redOnYellow}, {26, yellow}}));
}

TEST(HighlightRules, AreKeptAsTextAndReadBack) {
    THighlightRule r;
    r.enabled = true;
    r.regex = true;
    r.matchCase = true;
    r.wholeLine = false;
    r.fg = TColour::Rgb(0x12, 0x34, 0xAB);
    // The pattern is the last field, so its commas and its trailing blank are kept without
    // quoting.
    r.pattern = "a, b,c ";
    EXPECT_EQ(EncodeHighlightRule(r), "on,regex,case,match,#1234AB,none,a, b,c ");
    EXPECT_EQ(DecodeHighlightRule(EncodeHighlightRule(r)), r);
    for (const THighlightRule& d : DefaultHighlightRules()) {
        EXPECT_FALSE(d.enabled);
        EXPECT_EQ(DecodeHighlightRule(EncodeHighlightRule(d)), d);
    }
    // In turn: empty, no pattern field, a first field other than on or off, a colour of five
    // digits, a colour by name, and an unknown kind of match.
    for (const char* bad : {"", "on,text,case,line,none,none", "yes,text,case,line,none,none,x",
                            "on,text,case,line,#12345,none,x", "on,text,case,line,red,none,x",
                            "on,glob,case,line,none,none,x"})
        EXPECT_FALSE(DecodeHighlightRule(bad)) << bad;
    // An open parenthesis is an error in a regular expression but a valid plain text to look for.
    r.pattern = "(";
    EXPECT_FALSE(HighlightRuleError(r).isEmpty());
    r.regex = false;
    EXPECT_TRUE(HighlightRuleError(r).isEmpty());
}

} // namespace
