#pragma once
// Finding text in the terminal's lines. The find bar searches the line
// model, never the widget, so a view of millions of lines is searched at the
// speed of memory, also while lines keep arriving. A match lies within one
// line; a received line still in progress is searched as it stands, and
// found in full once the rest of it has come.
//
// Without "Match Case", letters of the Windows-1252 code page match either
// case: A-Z, the accented capitals 0xC0-0xDE (but 0xD7, the multiplication
// sign), and the pairs 0x8A/0x9A, 0x8C/0x9C, 0x8E/0x9E, 0x9F/0xFF.

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <array>

class TTerminalLines;

// A text prepared for searching. Sixteen places at a time are filtered by
// the text's first and last byte (in either case), and only those that pass
// are compared in full, so a search runs at several bytes per cycle.
class TFindPattern {
public:
    TFindPattern() = default;
    TFindPattern(const QByteArray& text, bool matchCase);

    const QByteArray& Text() const { return text_; }
    bool MatchCase() const { return matchCase_; }
    bool IsEmpty() const { return text_.isEmpty(); }
    qsizetype Size() const { return text_.size(); }

    // Where the first match at or after `from` starts; -1 when there is none
    // (always for an empty pattern).
    qsizetype IndexIn(QByteArrayView text, qsizetype from = 0) const;
    // Where the last match that starts before `before` starts; -1 when none.
    qsizetype LastIndexIn(QByteArrayView text, qsizetype before) const;

private:
    bool matchesAt(const unsigned char* at) const;
    // The first match among the 16 places from `at` on, or -1.
    qsizetype firstOfSixteen(const unsigned char* t, qsizetype at) const;

    QByteArray text_;   // as typed
    QByteArray needle_; // folded unless case matters
    bool matchCase_ = true;
    const unsigned char* fold_ = nullptr; // byte value -> compared value
    // The byte values that fold to the needle's first and last byte.
    std::array<unsigned char, 2> first_{};
    std::array<unsigned char, 2> last_{};
};

struct TFindMatch {
    qsizetype line = -1;
    qsizetype column = 0;
    qsizetype length = 0;

    bool IsValid() const { return line >= 0; }
    bool operator==(const TFindMatch&) const = default;
};

struct TFindResult {
    TFindMatch match;     // invalid when the text is nowhere
    bool wrapped = false; // found only after going round past the end (or the top)
};

enum class TFindDirection { Forward, Backward };

// A search that stops when its time is up and goes on where it stopped, so
// a search through millions of lines never holds the window. The lines may
// change between runs as they do while a link floods the view: lines added
// at the end are searched when the search gets there; after a Clear the
// search is meaningless and its owner starts a new one.
//
// Forward: the first match at or after (line, column), on to the last line,
// then round from the first line back to where the search began. Backward:
// the last match that starts before (line, column), back to the first line,
// then round from the last line back to where the search began.
class TFindSearch {
public:
    TFindSearch(TFindPattern pattern, TFindDirection direction, qsizetype line, qsizetype column);

    // Searches on until it has the answer or the deadline has passed; true
    // when it has the answer (Result). At least a few lines are looked at
    // whatever the deadline, so a search always gets on.
    bool Run(const TTerminalLines& lines, QDeadlineTimer deadline);
    bool Done() const { return done_; }
    const TFindResult& Result() const { return result_; }

    const TFindPattern& Pattern() const { return pattern_; }
    TFindDirection Direction() const { return direction_; }
    // The same text, case rule, direction and starting place.
    bool SameAs(const TFindSearch& other) const;

private:
    // One line; true when done. Adds what the line cost to `looked`.
    bool step(const TTerminalLines& lines, qsizetype& looked);
    void finish(TFindMatch match = {});

    TFindPattern pattern_;
    TFindDirection direction_;
    qsizetype line_; // where it began
    qsizetype column_;
    bool started_ = false;
    bool wrapped_ = false; // gone round past the end (or the top)
    qsizetype next_ = 0;   // the line to look at next
    bool done_ = false;
    TFindResult result_;
};

// The first match at or after (line, column), on to the last line, then
// round from the first line back to where the search began.
TFindResult FindForward(const TTerminalLines& lines, const TFindPattern& pattern, qsizetype line,
                        qsizetype column);
// The last match that starts before (line, column), back to the first line,
// then round from the last line back to where the search began.
TFindResult FindBackward(const TTerminalLines& lines, const TFindPattern& pattern, qsizetype line,
                         qsizetype column);
