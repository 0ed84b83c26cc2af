#pragma once
// Highlight rules (View > Highlights...): an ordered list of patterns, each
// plain text or a regular expression, with or without regard to case, that
// colours the whole line or only what it matches, in a foreground and a
// background colour (either may be left as the text has it). Applied to
// received lines as they arrive, on top of their ANSI colours; where two
// rules colour the same text, the one higher in the list wins. A pattern
// is matched against the received text only, not the line's stamp; "whole
// line" colours the stamp too.

#include "terminal/core/terminal_find.h"
#include "terminal/core/text_attr.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRegularExpression>
#include <optional>
#include <vector>

struct THighlightRule {
    bool enabled = false;
    QByteArray pattern; // 8-bit text, as the lines hold it
    bool regex = false;
    bool matchCase = false;
    bool wholeLine = true;
    uint32_t fg = TColour::Default; // Default: the text's own
    uint32_t bg = TColour::Default;
    bool operator==(const THighlightRule&) const = default;
};

// The five examples a new user finds in the list, all switched off: error,
// warning, fail, panic, assert.
QList<THighlightRule> DefaultHighlightRules();

// A rule as the settings file keeps it: "on" or "off", "text" or "regex",
// "case" or "anycase", "line" or "match", the foreground and background as
// "#RRGGBB" or "none", then the pattern, all after one another with commas
// (the pattern, last, may hold commas of its own). Nothing for a text that
// is not such a rule.
QByteArray EncodeHighlightRule(const THighlightRule& rule);
std::optional<THighlightRule> DecodeHighlightRule(QByteArrayView text);

// Why the rule's regular expression is not one; empty when it is (or the
// rule is plain text).
QString HighlightRuleError(const THighlightRule& rule);

// The switched-on rules, made ready for matching. A rule with an empty
// pattern or a broken regular expression matches nothing.
class THighlighter {
public:
    THighlighter() = default;
    explicit THighlighter(const QList<THighlightRule>& rules);
    bool IsEmpty() const { return rules_.empty(); }

    // Colours `line` over its runs; the received text begins at `from`.
    void Apply(QByteArrayView line, qsizetype from, TAttrRuns& runs) const;

private:
    struct Compiled {
        THighlightRule rule;
        TFindPattern text;
        QRegularExpression regex;
    };
    // Where the rule matches the text: [begin, end) pairs, in order.
    void matches(const Compiled& c, QByteArrayView text, std::vector<qsizetype>& out) const;

    std::vector<Compiled> rules_;
};
