/*
 * Turns highlight rules into settings text and back, and paints the colours of matching rules into
 * a line's attribute runs. The THighlighter constructor keeps only rules that can have an effect
 * and prepares their patterns once. For each line, Apply asks matches() for byte ranges, spreads
 * the runs into one attribute per byte, paints there and rebuilds the runs. List order is priority
 * throughout, so the compiled rules must stay in the order they were given.
 */
#include "terminal/core/highlight_rules.h"

#include "platform/base/code_page.h"

#include <QList>

namespace {

QByteArray colourText(uint32_t colour) {
    // A colour that is not RGB is written as "none", which reads back as Default.
    if (!TColour::IsRgb(colour)) return "none";
    // The mask drops the RGB tag and the padding keeps leading zeros: 0x1E becomes "#00001E", the
    // seven characters readColour asks for.
    return '#' + QByteArray::number(colour & 0xFFFFFF, 16).rightJustified(6, '0').toUpper();
}

std::optional<uint32_t> readColour(QByteArrayView text) {
    if (text == "none") return TColour::Default;
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    bool ok = false;
    const uint32_t rgb = text.sliced(1).toByteArray().toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return TColour::RgbTag | rgb;
}

// One of two words: true for the first, false for the second.
std::optional<bool> readChoice(QByteArrayView text, const char* yes, const char* no) {
    if (text == yes) return true;
    if (text == no) return false;
    return std::nullopt;
}

THighlightRule example(const char* pattern, uint32_t fg, uint32_t bg) {
    THighlightRule r;
    r.pattern = pattern;
    r.fg = fg;
    r.bg = bg;
    return r;
}

} // namespace

QList<THighlightRule> DefaultHighlightRules() {
    const uint32_t white = TColour::Rgb(255, 255, 255);
    return {
        example("error", white, TColour::Rgb(200, 30, 30)),
        example("warning", TColour::Default, TColour::Rgb(255, 220, 90)),
        example("fail", TColour::Rgb(200, 0, 0), TColour::Default),
        example("panic", white, TColour::Rgb(140, 0, 140)),
        example("assert", TColour::Rgb(170, 0, 170), TColour::Default),
    };
}

// The first default rule gives "off,text,anycase,line,#FFFFFF,#C81E1E,error". The order of the
// fields must match DecodeHighlightRule.
QByteArray EncodeHighlightRule(const THighlightRule& rule) {
    return QByteArray(rule.enabled ? "on" : "off") + ',' + (rule.regex ? "regex" : "text") + ',' +
           (rule.matchCase ? "case" : "anycase") + ',' + (rule.wholeLine ? "line" : "match") + ',' +
           colourText(rule.fg) + ',' + colourText(rule.bg) + ',' + rule.pattern;
}

std::optional<THighlightRule> DecodeHighlightRule(QByteArrayView text) {
    QList<QByteArrayView> fields;
    qsizetype from = 0;
    // Only the first six commas separate fields. Afterwards `from` stands behind the sixth, so a
    // pattern such as "a,b" is kept whole.
    for (int i = 0; i < 6; ++i) {
        const qsizetype comma = text.indexOf(',', from);
        if (comma < 0) return std::nullopt;
        fields.append(text.sliced(from, comma - from));
        from = comma + 1;
    }
    const auto enabled = readChoice(fields[0], "on", "off");
    const auto regex = readChoice(fields[1], "regex", "text");
    const auto matchCase = readChoice(fields[2], "case", "anycase");
    const auto wholeLine = readChoice(fields[3], "line", "match");
    const auto fg = readColour(fields[4]);
    const auto bg = readColour(fields[5]);
    // One unreadable field rejects the whole rule; no field falls back to a default. An empty
    // pattern is accepted here and dropped later by THighlighter.
    if (!enabled || !regex || !matchCase || !wholeLine || !fg || !bg) return std::nullopt;
    THighlightRule r;
    r.enabled = *enabled;
    r.regex = *regex;
    r.matchCase = *matchCase;
    r.wholeLine = *wholeLine;
    r.fg = *fg;
    r.bg = *bg;
    r.pattern = text.sliced(from).toByteArray();
    return r;
}

QString HighlightRuleError(const THighlightRule& rule) {
    if (!rule.regex) return {};
    // The pattern is converted as in the THighlighter constructor, so both judge the same
    // expression.
    const QRegularExpression re(AnsiToText(rule.pattern));
    return re.isValid() ? QString() : re.errorString();
}

THighlighter::THighlighter(const QList<THighlightRule>& rules) {
    for (const THighlightRule& r : rules) {
        // Dropping empty patterns here also matters to matches(), whose plain text search moves on
        // by the pattern's size.
        if (!r.enabled || r.pattern.isEmpty()) continue;
        if (r.fg == TColour::Default && r.bg == TColour::Default) continue; // colours nothing
        Compiled c{r, {}, {}};
        if (r.regex) {
            c.regex = QRegularExpression(AnsiToText(r.pattern),
                                         r.matchCase ? QRegularExpression::NoPatternOption
                                                     : QRegularExpression::CaseInsensitiveOption);
            if (!c.regex.isValid()) continue;
            c.regex.optimize();
        } else {
            c.text = TFindPattern(r.pattern, r.matchCase);
        }
        rules_.push_back(std::move(c));
    }
}

void THighlighter::matches(const Compiled& c, QByteArrayView text,
                           std::vector<qsizetype>& out) const {
    if (!c.rule.regex) {
        const qsizetype n = c.text.Size();
        // Searching on from the end of each hit keeps the ranges from overlapping: "aa" in "aaaa"
        // gives 0, 2, 2, 4.
        for (qsizetype at = c.text.IndexIn(text); at >= 0; at = c.text.IndexIn(text, at + n)) {
            out.push_back(at);
            out.push_back(at + n);
            // One hit is enough to colour the whole line, so the search ends early.
            if (c.rule.wholeLine) return;
        }
        return;
    }
    // One character per byte, so places in the text are places in the line.
    const QString s = AnsiToText(text);
    auto it = c.regex.globalMatch(s);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // An expression such as "x*" also matches between characters; such a match covers nothing
        // and must not colour a whole line.
        if (m.capturedLength() == 0) continue;
        out.push_back(m.capturedStart());
        out.push_back(m.capturedEnd());
        if (c.rule.wholeLine) return;
    }
}

// Rules match only the text behind `from`, while the cells cover the entire line, so found places
// need `from` added before painting.
void THighlighter::Apply(QByteArrayView line, qsizetype from, TAttrRuns& runs) const {
    if (rules_.empty()) return;
    from = std::clamp<qsizetype>(from, 0, line.size());
    const QByteArrayView text = line.sliced(from);
    std::vector<TTextAttr> cells; // made once some rule matches
    std::vector<qsizetype> found;
    // The last rule first: the ones above it paint over it.
    for (auto c = rules_.rbegin(); c != rules_.rend(); ++c) {
        found.clear();
        matches(*c, text, found);
        if (found.empty()) continue;
        // A match is never empty, so the line has at least one byte here and empty cells can only
        // mean "not made yet".
        if (cells.empty()) {
            cells.assign(size_t(line.size()), TTextAttr());
            const auto& r = runs.Runs();
            for (size_t i = 0; i < r.size(); ++i) {
                // A run reaches to the next run's column, the last one to the line's end: runs at
                // 0 and 5 in a line of 12 bytes fill cells 0 to 4 and 5 to 11.
                const qsizetype end = i + 1 < r.size() ? r[i + 1].column : line.size();
                for (qsizetype k = r[i].column; k < std::min(end, line.size()); ++k)
                    cells[size_t(k)] = r[i].attr;
            }
        }
        auto paint = [&](qsizetype a, qsizetype b) {
            for (qsizetype k = a; k < b; ++k) {
                TTextAttr& cell = cells[size_t(k)];
                cell.flags &= uint8_t(~TTextAttr::Inverse); // the rule's colours as chosen
                // A colour left at Default keeps what is there, be it the line's own or one
                // painted by a rule lower in the list.
                if (c->rule.fg != TColour::Default) cell.fg = c->rule.fg;
                if (c->rule.bg != TColour::Default) cell.bg = c->rule.bg;
            }
        };
        if (c->rule.wholeLine)
            paint(0, line.size());
        else
            for (size_t i = 0; i < found.size(); i += 2)
                paint(from + found[i], from + found[i + 1]);
    }
    // Without a match the caller's runs stay untouched.
    if (cells.empty()) return;
    runs.Clear();
    for (qsizetype k = 0; k < qsizetype(cells.size()); ++k)
        runs.Set(k, cells[size_t(k)]);
}
