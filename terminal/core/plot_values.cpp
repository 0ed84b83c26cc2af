#include "terminal/core/plot_values.h"

#include "platform/base/code_page.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Blanks, tabs, and the control bytes the view shows as dots (an LF of a
// CR LF line end among them).
bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

QByteArrayView trimmed(QByteArrayView text) {
    qsizetype from = 0, to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.sliced(from, to - from);
}

bool equalsNoCase(QByteArrayView text, const char* word) {
    qsizetype i = 0;
    for (; word[i]; ++i)
        if (i >= text.size() || (text[i] | 0x20) != word[i]) return false;
    return i == text.size();
}

// A label or a name starts like a word (so "12:30:15" is no label), in any
// letter of the code page.
bool startsLikeWord(QByteArrayView text) {
    if (text.isEmpty()) return false;
    const auto c = static_cast<unsigned char>(text[0]);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0xC0;
}

// A header's name, without the quotes a CSV header may put round it.
QByteArrayView headerName(QByteArrayView token) {
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"')
        token = token.sliced(1, token.size() - 2);
    return startsLikeWord(token) && !token.contains(':') && !token.contains('"') ? token
                                                                                 : QByteArrayView();
}

enum class Kind { Empty, Value, NotFinite, Name, Junk };

struct Field {
    Kind kind = Kind::Empty;
    QByteArrayView label; // a pair's label, or a header's name
    double value = 0;
};

Kind fromRead(TNumberRead read) {
    switch (read) {
    case TNumberRead::Finite:
        return Kind::Value;
    case TNumberRead::NotFinite:
        return Kind::NotFinite;
    default:
        return Kind::Junk;
    }
}

// A token of a line; `next` is the token after it in the same field, which
// the value of "label:" takes (then `used` says so).
Field classify(QByteArrayView token, QByteArrayView next, bool commaDecimal, bool& used) {
    Field f;
    used = false;
    const TNumberRead number = ReadPlotNumber(token, commaDecimal, f.value);
    if (number != TNumberRead::NotANumber) {
        f.kind = fromRead(number);
        return f;
    }
    const qsizetype colon = token.indexOf(':');
    if (colon < 0) {
        f.label = headerName(token);
        f.kind = f.label.isEmpty() ? Kind::Junk : Kind::Name;
        return f;
    }
    f.label = token.first(colon);
    QByteArrayView value = token.sliced(colon + 1);
    if (value.isEmpty() && !next.isEmpty()) {
        value = next;
        used = true;
    }
    if (!startsLikeWord(f.label)) {
        f.kind = Kind::Junk;
        return f;
    }
    f.kind = fromRead(ReadPlotNumber(value, commaDecimal, f.value));
    return f;
}

// The exponent of a number that a double cannot hold: above 0 for one too
// large, below for one too small. `mantissa` is its digits and mark.
int64_t magnitude(QByteArrayView mantissa, int64_t exponent) {
    qsizetype point = mantissa.indexOf('.');
    if (point < 0) point = mantissa.indexOf(',');
    if (point < 0) point = mantissa.size();
    qsizetype first = 0;
    while (first < mantissa.size() && !(isDigit(mantissa[first]) && mantissa[first] != '0'))
        ++first;
    const int64_t order = first < point ? int64_t(point - first) : int64_t(point - first + 1);
    return order + exponent;
}

} // namespace

TNumberRead ReadPlotNumber(QByteArrayView text, bool commaDecimal, double& value) {
    if (text.isEmpty()) return TNumberRead::NotANumber;
    const bool negative = text[0] == '-';
    QByteArrayView body = text[0] == '-' || text[0] == '+' ? text.sliced(1) : text;
    for (const char* word : {"nan", "inf", "infinity", "ovf"})
        if (equalsNoCase(body, word)) return TNumberRead::NotFinite;

    const char mark = commaDecimal ? ',' : '.';
    qsizetype i = 0, digits = 0;
    while (i < body.size() && isDigit(body[i]))
        ++i, ++digits;
    if (i < body.size() && body[i] == mark) {
        ++i;
        while (i < body.size() && isDigit(body[i]))
            ++i, ++digits;
    }
    if (digits == 0) return TNumberRead::NotANumber;
    const qsizetype mantissaEnd = i;
    int64_t exponent = 0;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        const bool down = i < body.size() && body[i] == '-';
        if (i < body.size() && (body[i] == '-' || body[i] == '+')) ++i;
        const qsizetype from = i;
        while (i < body.size() && isDigit(body[i])) {
            exponent = std::min<int64_t>(exponent * 10 + (body[i] - '0'), int64_t(1) << 40);
            ++i;
        }
        if (i == from) return TNumberRead::NotANumber;
        if (down) exponent = -exponent;
    }
    if (i != body.size()) return TNumberRead::NotANumber;

    // from_chars reads the C locale's form whatever the user's locale is;
    // it takes no '+' and no decimal comma.
    const char* begin = body.data();
    QByteArray copy;
    if (commaDecimal && body.first(mantissaEnd).contains(',')) {
        copy = body.toByteArray();
        copy[copy.indexOf(',')] = '.';
        begin = copy.constData();
    }
    double v = 0;
    const auto [end, error] = std::from_chars(begin, begin + body.size(), v);
    if (error == std::errc::result_out_of_range) {
        if (magnitude(body.first(mantissaEnd), exponent) > 0) return TNumberRead::NotFinite;
        v = 0; // smaller than the smallest double
    } else if (error != std::errc() || end != begin + body.size()) {
        return TNumberRead::NotANumber;
    }
    if (!std::isfinite(v)) return TNumberRead::NotFinite;
    value = negative ? -v : v;
    return TNumberRead::Finite;
}

TPlotParser::TPlotParser() = default;

QString TPlotParser::SetPattern(const QString& pattern) {
    if (pattern.isEmpty()) {
        pattern_.clear();
        expression_ = QRegularExpression();
        groupNames_.clear();
        return QString();
    }
    QRegularExpression expression(pattern);
    if (!expression.isValid())
        return QStringLiteral("The expression is not valid at character %1: %2")
            .arg(expression.patternErrorOffset() + 1)
            .arg(expression.errorString());
    std::vector<QByteArray> names;
    bool named = false;
    for (const QString& name : expression.namedCaptureGroups()) {
        names.push_back(TextToAnsi(name));
        named = named || !name.isEmpty();
    }
    if (!named)
        return QStringLiteral(
            "The expression names no group: put (?<name>...) round each value to plot.");
    expression.optimize();
    pattern_ = pattern;
    expression_ = std::move(expression);
    groupNames_ = std::move(names);
    return QString();
}

void TPlotParser::ForgetHeader() {
    pending_ = Header();
    header_ = Header();
}

void TPlotParser::Parse(QByteArrayView line, TPlotLine& out) {
    out.values.clear();
    out.notFinite = 0;
    out.matched = false;
    if (pattern_.isEmpty())
        parseFormats(line, out);
    else
        parsePattern(line, out);
}

QByteArrayView TPlotParser::positionName(qsizetype position) {
    while (qsizetype(positions_.size()) < position)
        positions_.push_back(QByteArray::number(qsizetype(positions_.size()) + 1));
    return positions_[size_t(position - 1)];
}

void TPlotParser::parseFormats(QByteArrayView line, TPlotLine& out) {
    // A semicolon anywhere makes it the separator and the comma a decimal mark.
    const bool semicolons = line.contains(';');
    const char separator = semicolons ? ';' : ',';
    const bool separated = line.contains(separator) || line.contains('\t');

    std::vector<Field> fields;
    int names = 0, values = 0;
    qsizetype start = 0;
    while (start <= line.size()) {
        qsizetype end = line.indexOf(separator, start);
        const bool last = end < 0;
        if (last) end = line.size();
        const QByteArrayView part = line.sliced(start, end - start);
        start = end + 1;

        // The blank-separated tokens of the part.
        const qsizetype before = qsizetype(fields.size());
        qsizetype at = 0;
        auto nextToken = [&]() {
            while (at < part.size() && isBlank(part[at]))
                ++at;
            const qsizetype from = at;
            while (at < part.size() && !isBlank(part[at]))
                ++at;
            return part.sliced(from, at - from);
        };
        QByteArrayView token = nextToken();
        while (!token.isEmpty()) {
            QByteArrayView next = nextToken();
            bool used = false;
            const Field f = classify(token, next, semicolons, used);
            if (f.kind == Kind::Junk) return; // prose, a prompt: no format
            if (used) next = nextToken();
            names += f.kind == Kind::Name;
            values += f.kind != Kind::Name;
            fields.push_back(f);
            token = next;
        }
        // An empty field keeps its place, but a separator at the end adds none.
        if (qsizetype(fields.size()) == before && !last) fields.push_back(Field());
        if (last) break;
    }

    if (values == 0) {
        if (names >= 2 && separated) {
            pending_.names.clear();
            for (const Field& f : fields)
                pending_.names.push_back(f.label.toByteArray());
        }
        return;
    }
    if (names > 0) return; // words among numbers: prose

    const auto width = fields.size();
    if (pending_.isSet() && pending_.names.size() == width) {
        header_ = std::move(pending_);
        pending_ = Header();
    }
    const bool named = header_.names.size() == width;
    out.matched = true;
    for (size_t i = 0; i < width; ++i) {
        const Field& f = fields[i];
        if (f.kind == Kind::NotFinite) ++out.notFinite;
        if (f.kind != Kind::Value) continue;
        QByteArrayView series = f.label;
        if (series.isEmpty())
            series = named && !header_.names[i].isEmpty() ? QByteArrayView(header_.names[i])
                                                          : positionName(qsizetype(i) + 1);
        out.values.push_back({series, f.value});
    }
}

void TPlotParser::parsePattern(QByteArrayView line, TPlotLine& out) {
    const QRegularExpressionMatch match = expression_.match(AnsiToText(trimmed(line)));
    if (!match.hasMatch()) return;
    out.matched = true;
    for (size_t i = 1; i < groupNames_.size(); ++i) {
        if (groupNames_[i].isEmpty() || match.capturedStart(int(i)) < 0) continue;
        scratch_ = TextToAnsi(match.capturedView(int(i)));
        const QByteArrayView text = trimmed(scratch_);
        if (text.isEmpty()) continue; // took part, but holds no value
        double value = 0;
        // The group marks the value: a comma in it can only be a decimal mark.
        const bool comma = !text.contains('.');
        if (ReadPlotNumber(text, comma, value) == TNumberRead::Finite)
            out.values.push_back({groupNames_[i], value});
        else
            ++out.notFinite;
    }
}
