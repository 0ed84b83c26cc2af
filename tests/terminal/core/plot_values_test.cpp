#include "terminal/core/plot_values.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

namespace {

// "series=value" pairs with the shortest text that reads back the same
// double, then "!n" for n values that were not finite; "-" for a line that
// is none of the formats.
QByteArray shown(const TPlotLine& line) {
    if (!line.matched) return line.values.empty() && line.notFinite == 0 ? "-" : "broken";
    QByteArray text;
    for (const TPlotValue& v : line.values) {
        char number[32];
        const auto end = std::to_chars(number, number + sizeof number, v.value).ptr;
        if (!text.isEmpty()) text += ' ';
        text += v.series.toByteArray() + '=' + QByteArray(number, end - number);
    }
    if (line.notFinite) text += (text.isEmpty() ? "!" : " !") + QByteArray::number(line.notFinite);
    return text;
}

QByteArray parsed(TPlotParser& parser, QByteArrayView line) {
    TPlotLine out;
    parser.Parse(line, out);
    for (const TPlotValue& v : out.values)
        EXPECT_TRUE(std::isfinite(v.value)) << line.toByteArray().constData();
    return shown(out);
}

struct Case {
    const char* line;
    const char* expected;
};

class PlotLine : public ::testing::TestWithParam<Case> {};

TEST_P(PlotLine, GivesItsValues) {
    TPlotParser parser;
    EXPECT_EQ(parsed(parser, GetParam().line), GetParam().expected) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PlotLine,
    ::testing::Values(
        // Labelled.
        Case{"temp:21.5,hum:40.2", "temp=21.5 hum=40.2"},
        Case{"temp: 21.5 hum: 40.2", "temp=21.5 hum=40.2"},
        Case{"temp:21.5\thum:40.2", "temp=21.5 hum=40.2"},
        Case{"Sensor_1:-3 T[0]:+7", "Sensor_1=-3 T[0]=7"},
        Case{"temp:21 40", "temp=21 2=40"}, // a plain number keeps its place
        // Plain numbers: the series by their place.
        Case{"512 498 530", "1=512 2=498 3=530"}, Case{"512,498,530", "1=512 2=498 3=530"},
        Case{"512\t498\t530", "1=512 2=498 3=530"}, Case{"1, 2,  3", "1=1 2=2 3=3"},
        Case{"1,,3", "1=1 3=3"}, Case{"1,2,", "1=1 2=2"},
        Case{"+5 -.5 5. 1E3 2e-2", "1=5 2=-0.5 3=5 4=1000 5=0.02"},
        // A header alone gives nothing.
        Case{"time,temp,hum", "-"},
        // Junk.
        Case{"", "-"}, Case{"   ", "-"}, Case{"Booting firmware v1.2", "-"},
        Case{"ets Jul 29 2019 12:21:46", "-"}, Case{"IP address: 192.168.1.5", "-"},
        Case{"12:30:15 21.5", "-"}, Case{"temp 21.5", "-"}, Case{"x:abc", "-"}, Case{":5", "-"},
        Case{"> ", "-"}, Case{"1.2.3", "-"}, Case{"0x1F", "-"}, Case{"5 apples", "-"},
        // Line ends, and control bytes, which the view shows as dots.
        Case{"1,2\r", "1=1 2=2"}, Case{"1,2\n", "1=1 2=2"}, Case{"1,2\r\n", "1=1 2=2"},
        Case{"\a1,2", "1=1 2=2"}, Case{"\a", "-"},
        // Not finite: skipped and counted.
        Case{"nan,1,inf", "2=1 !2"}, Case{"temp:NaN hum:-inf", "!2"}, Case{"ovf 5", "2=5 !1"},
        Case{"1e999", "!1"}, Case{"-Infinity", "!1"},
        // Huge and tiny.
        Case{"1.7976931348623157e308", "1=1.7976931348623157e+308"},
        Case{"123456789012345678901234567890", "1=1.2345678901234568e+29"},
        Case{"1e-320", "1=1e-320"}, Case{"1e-400 -1e-400", "1=0 2=-0"},
        Case{"1e99999999999999999999999", "!1"},
        // A decimal comma, where semicolons separate.
        Case{"21,5;40,2", "1=21.5 2=40.2"}, Case{"temp:21,5; hum:40,2", "temp=21.5 hum=40.2"},
        Case{"21,5", "1=21 2=5"}));

TEST(PlotHeader, NamesTheNumbersOfItsWidth) {
    TPlotParser parser;
    EXPECT_EQ(parsed(parser, "time,temp,hum"), "-");
    EXPECT_EQ(parsed(parser, "1,2,3"), "time=1 temp=2 hum=3");
    EXPECT_EQ(parsed(parser, "4 5 6"), "time=4 temp=5 hum=6");
    EXPECT_EQ(parsed(parser, "7,8"), "1=7 2=8"); // another width: by place
    EXPECT_EQ(parsed(parser, "x:1"), "x=1");
    EXPECT_EQ(parsed(parser, "9,10,nan"), "time=9 temp=10 !1");

    EXPECT_EQ(parsed(parser, "\"a\"\t\"b\""), "-"); // quoted, tab-separated
    EXPECT_EQ(parsed(parser, "1,2,3"), "time=1 temp=2 hum=3");
    EXPECT_EQ(parsed(parser, "1,2"), "a=1 b=2");
    parser.ForgetHeader();
    EXPECT_EQ(parsed(parser, "1,2"), "1=1 2=2");
}

TEST(PlotHeader, BootTextNamesNothing) {
    TPlotParser parser;
    EXPECT_EQ(parsed(parser, "WiFi connected"), "-"); // blank-separated words
    EXPECT_EQ(parsed(parser, "1 2"), "1=1 2=2");
    EXPECT_EQ(parsed(parser, "Ready."), "-");
    EXPECT_EQ(parsed(parser, "5"), "1=5");
    // A header waits for numbers of its width.
    EXPECT_EQ(parsed(parser, "a,b,c"), "-");
    EXPECT_EQ(parsed(parser, "1,2"), "1=1 2=2");
    EXPECT_EQ(parsed(parser, "1,2,3"), "a=1 b=2 c=3");
}

TEST(PlotPattern, NamedGroupsAreTheSeries) {
    TPlotParser parser;
    EXPECT_EQ(parser.SetPattern(R"(T=(?<temp>\S+) H=(?<hum>\S+)(?: (\d+))?)"), QString());
    EXPECT_EQ(parsed(parser, "T=21.5 H=40,2 7\r"), "temp=21.5 hum=40.2");
    EXPECT_EQ(parsed(parser, "status T=abc H=1e3"), "hum=1000 !1");
    EXPECT_EQ(parsed(parser, "T=nan H=1"), "hum=1 !1");
    EXPECT_EQ(parsed(parser, "1,2,3"), "-"); // the firmware formats are off
    EXPECT_EQ(parsed(parser, "T=\xB5 H=-"), "!2");

    EXPECT_EQ(parser.SetPattern(R"((?<v>\d+)?x(?<w>\s*))"), QString());
    EXPECT_EQ(parsed(parser, "x"), ""); // matched: one group took no part, one took nothing
    EXPECT_EQ(parsed(parser, "x \a"), "");
}

TEST(PlotPattern, ABadExpressionIsRefusedAndTheOldOneKept) {
    TPlotParser parser;
    ASSERT_EQ(parser.SetPattern("v=(?<v>\\d+)"), QString());
    EXPECT_EQ(parser.SetPattern("v=(?<v>\\d+").toStdString(),
              "The expression is not valid at character 11: missing closing parenthesis");
    EXPECT_EQ(parser.SetPattern("v=(\\d+)").toStdString(),
              "The expression names no group: put (?<name>...) round each value to plot.");
    EXPECT_EQ(parsed(parser, "v=12"), "v=12");
    EXPECT_EQ(parser.SetPattern(QString()), QString()); // back to the firmware formats
    EXPECT_EQ(parsed(parser, "v:12 3"), "v=12 2=3");
}

} // namespace
