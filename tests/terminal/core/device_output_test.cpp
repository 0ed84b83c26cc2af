// What real devices print, rendered tick by tick as the receive tick does,
// with each line-end choice and colours on and off: every line as the rules
// say, whatever the ticks' cuts.

#include "terminal/core/receive_render.h"
#include "terminal/core/terminal_lines.h"
#include "tests/support/device_output.h"
#include "tests/support/fixed_clock.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// The stamp shows the fixed clock's 14:03:27; if the clock's time changes, this text must change
// with it, or payloads finds no lines.
const QByteArray Prefix = "[14:03:27] REMOTE >";

// Keeps the lines that carry the stamp and cuts it off, so the placeholder line drops out. A
// received line that lost its stamp shows up as a missing entry in the comparison.
QList<QByteArray> payloads(const TTerminalLines& lines) {
    QList<QByteArray> out;
    for (qsizetype i = 0; i < lines.Count(); ++i)
        if (lines.View(i).startsWith(Prefix)) out.append(lines.Strings(i).mid(Prefix.size()));
    return out;
}

TEST(DeviceOutput, EveryRecordingShowsLineByLineWithEachChoice) {
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};
    const struct {
        TLineEnds ends;
        const char* name;
    } choices[] = {{TLineEnds::Cr, "CR"}, {TLineEnds::Lf, "LF"}, {TLineEnds::Any, "Any"}};
    // The fixed seed gives the same cuts on each run, so a failure can be repeated. The generator
    // runs on through the loops, so adding a recording or a choice shifts the cuts of those after
    // it.
    std::mt19937 random(22);
    for (const QString& name : DeviceOutputNames()) {
        const QByteArray bytes = DeviceOutput(name);
        ASSERT_FALSE(bytes.isEmpty()) << name.toStdString();
        for (const auto& choice : choices)
            for (const bool colours : {false, true}) {
                SCOPED_TRACE(name.toStdString() + ", " + choice.name + ", colours " +
                             (colours ? "on" : "off"));
                const QList<QByteArray> expected = ExpectedLines(bytes, choice.name, colours);
                // Ticks of any size, each handed over in slices.
                TTerminalLines lines;
                lines.Add(" ");
                // Outlives the renderers, one of which is made per tick, so that a sequence or a
                // CR LF pair cut between two ticks goes on in the next.
                TReceiveState state;
                const TReceiveOptions options{TDisplayMode::Ascii, TTimeStamps::Seconds,
                                              choice.ends, colours};
                for (qsizetype at = 0; at < bytes.size();) {
                    TReceiveRenderer tick(lines, options, state);
                    // From 1 to 300 bytes, clipped to what is left: with 120 left, a draw of 250
                    // gives 120. Being at least 1, it keeps the loop moving.
                    const qsizetype size =
                        std::min<qsizetype>(random() % 300 + 1, bytes.size() - at);
                    for (qsizetype end = at + size; at < end;) {
                        const qsizetype slice = std::min<qsizetype>(random() % 40 + 1, end - at);
                        tick.Render(QByteArrayView(bytes).sliced(at, slice));
                        at += slice;
                    }
                    tick.Finish();
                }
                const QList<QByteArray> shown = payloads(lines);
                bool longer = false; // than a line holds: then split where the ticks fell
                // The limit counts the stamp's 19 bytes too. Where a longer line is split depends
                // on the random ticks, so just the joined text can be compared.
                for (const QByteArray& line : expected)
                    longer = longer || Prefix.size() + line.size() >= ReceivedLineLimit;
                if (longer)
                    EXPECT_EQ(shown.join(), expected.join());
                else
                    EXPECT_EQ(shown, expected);
                if (colours) {
                    // A reset code taken as a sequence leaves no text; one broken up would leave
                    // its visible bytes.
                    EXPECT_FALSE(shown.join().contains("[0m"));
                }
            }
    }
}

TEST(DeviceOutput, ColoursFollowTheLogLevels) {
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};
    const TReceiveOptions options{TDisplayMode::Ascii, TTimeStamps::Seconds, TLineEnds::Any, true};
    // Renders a whole recording in one tick and gives the foreground of the first run in the first
    // line that contains the text. That run need not be the one over the text itself.
    auto firstColour = [&](const QString& name, const QByteArray& text) {
        TTerminalLines lines;
        lines.Add(" ");
        TReceiveState state;
        TReceiveRenderer r(lines, options, state);
        r.Render(DeviceOutput(name));
        r.Finish();
        for (qsizetype i = 0; i < lines.Count(); ++i)
            if (lines.View(i).contains(text)) {
                const TLineRuns runs = lines.Runs(i);
                return runs.empty() ? TColour::Default : runs[0].attr.fg;
            }
        return ~0u;
    };
    EXPECT_EQ(firstColour("esp32_boot", "ets Jun  8 2016"), TColour::Default);
    EXPECT_EQ(firstColour("esp32_boot", "I (312) cpu_start: Starting scheduler on PRO CPU."),
              TColour::Indexed(2));
    EXPECT_EQ(firstColour("esp32_boot", "W (171) spi_flash"), TColour::Indexed(3));
    EXPECT_EQ(firstColour("esp32_boot", "E (1322) example"), TColour::Indexed(1));
    EXPECT_EQ(firstColour("zephyr_shell", "<err> i2c_nrfx_twim"), TColour::Indexed(1));
    EXPECT_EQ(firstColour("zephyr_shell", "uart:~$ kernel version"), TColour::Indexed(2));
    EXPECT_EQ(firstColour("linux_boot", "FAILED"), TColour::Indexed(1));
}

} // namespace
