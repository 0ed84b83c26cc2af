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

// The first match at or after (line, column), on to the last line, then
// round from the first line back to where the search began.
TFindResult FindForward(const TTerminalLines& lines, const TFindPattern& pattern, qsizetype line,
                        qsizetype column);
// The last match that starts before (line, column), back to the first line,
// then round from the last line back to where the search began.
TFindResult FindBackward(const TTerminalLines& lines, const TFindPattern& pattern, qsizetype line,
                         qsizetype column);
