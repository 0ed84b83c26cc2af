#pragma once
// The numbers in a received line, for the plot: a line in, (series, value)
// pairs out. Plain code, no widgets; one parser follows one stream of lines,
// because a header line names the numbers of the lines after it.
//
// The firmware formats, tried on every line:
// - label:value pairs, "temp:21.5,hum:40.2" or "temp: 21.5 hum: 40.2";
// - plain numbers separated by commas, blanks or tabs, "512 498 530": the
//   series "1" to "n" by their place in the line (an empty field between two
//   commas keeps its place);
// - a header line, two or more names separated by commas, semicolons or
//   tabs ("time,temp,hum"): the numbers of the next line with as many fields
//   take its names, and so do the following lines of that width, until
//   another header is taken the same way. Boot text separated by blanks is
//   never a header, and a header is taken only when numbers of its width follow;
// - in a line whose fields are separated by semicolons a comma is the
//   decimal mark: "21,5;40,2".
// A line with anything else in it (prose, prompts, a name among numbers)
// gives nothing. Control bytes count as blanks, so the view's shown line
// ends and a CR or LF left in a line change nothing.
//
// A user's regular expression replaces the firmware formats: each named
// group it captures is a value of the series of the group's name (a group
// that captures nothing but blanks gives none).
//
// NaN, infinities, "ovf" and numbers too large for a double are values that
// are not finite: they are counted and never given out. Numbers too small
// for a double are 0.

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>
#include <vector>

struct TPlotValue {
    QByteArrayView series; // valid until the next Parse
    double value = 0;      // always finite
};

struct TPlotLine {
    std::vector<TPlotValue> values;
    int notFinite = 0;    // values skipped because they are not finite numbers
    bool matched = false; // the line is one of the formats (its values may all be skipped)
};

class TPlotParser {
public:
    TPlotParser();

    // The user's expression; an empty one goes back to the firmware formats.
    // Returns what is wrong with it (and keeps the source it had), or an
    // empty text when taken.
    QString SetPattern(const QString& pattern);
    const QString& Pattern() const { return pattern_; }

    // A header that was read stays in force until ForgetHeader.
    void ForgetHeader();

    // One line's text, as the view shows it after its tag.
    void Parse(QByteArrayView line, TPlotLine& out);

private:
    struct Header {
        std::vector<QByteArray> names;
        bool isSet() const { return !names.empty(); }
    };

    void parseFormats(QByteArrayView line, TPlotLine& out);
    void parsePattern(QByteArrayView line, TPlotLine& out);
    QByteArrayView positionName(qsizetype position);

    QString pattern_;
    QRegularExpression expression_;
    std::vector<QByteArray> groupNames_; // of the expression, in its order
    std::vector<QByteArray> positions_;  // "1", "2", ... made once
    Header pending_;                     // the last header line, not yet followed by numbers
    Header header_;                      // the header in force
    QByteArray scratch_;
};

// Reads a number as the plot takes it: an optional sign, digits with an
// optional decimal mark ('.', or ',' when commaDecimal), an optional
// exponent; or nan, inf, infinity, ovf in any case. Nothing else.
enum class TNumberRead { NotANumber, Finite, NotFinite };
TNumberRead ReadPlotNumber(QByteArrayView text, bool commaDecimal, double& value);
