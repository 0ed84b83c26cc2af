// The plot's value parser on any lines. The first byte picks the source
// ('P' the firmware formats, 'Q', 'R', 'S' one of three expressions); the
// rest is lines, split at LF. Rules: only finite values come out, each
// named by a place, a label or a header that came in; a line that is none
// of the formats gives nothing; every value reads back from its shortest
// text; and the view's line ends and dots round a line change nothing.

#include "terminal/core/plot_values.h"
#include "tests/fuzz/fuzz_check.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const char* const Patterns[] = {
    R"(T=(?<temp>\S+)\s+H=(?<hum>\S+))",
    R"((?<a>[-+\d.,eE]+)(?:;(?<b>[^;]*))?)",
    R"(^(?<x>.*)$)",
};

bool allDigits(QByteArrayView text) {
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return !text.isEmpty();
}

bool sameLine(const TPlotLine& a, const TPlotLine& b) {
    if (a.matched != b.matched || a.notFinite != b.notFinite || a.values.size() != b.values.size())
        return false;
    for (size_t i = 0; i < a.values.size(); ++i)
        if (a.values[i].series != b.values[i].series ||
            std::memcmp(&a.values[i].value, &b.values[i].value, sizeof(double)) != 0)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const int source = data[0] & 3;
    TPlotParser parser, framed;
    if (source) {
        FUZZ_CHECK(parser.SetPattern(QString::fromLatin1(Patterns[source - 1])).isEmpty());
        FUZZ_CHECK(framed.SetPattern(QString::fromLatin1(Patterns[source - 1])).isEmpty());
    }
    TPlotLine out, other;
    qsizetype start = 0;
    while (start <= input.size()) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0) end = input.size();
        const QByteArray line = input.mid(start, end - start);
        const QByteArray seen = input.left(end); // this line and those before it
        start = end + 1;

        parser.Parse(line, out);
        if (!out.matched) FUZZ_CHECK_SHOW(out.values.empty() && out.notFinite == 0, line);
        FUZZ_CHECK_SHOW(qsizetype(out.values.size()) + out.notFinite <= line.size(), line);
        for (const TPlotValue& v : out.values) {
            FUZZ_CHECK_SHOW(std::isfinite(v.value), line);
            FUZZ_CHECK_SHOW(!v.series.isEmpty(), line);
            if (!source) FUZZ_CHECK_SHOW(allDigits(v.series) || seen.contains(v.series), line);
            char text[32];
            const auto written = std::to_chars(text, text + sizeof text, v.value).ptr;
            double back = 0;
            FUZZ_CHECK_SHOW(ReadPlotNumber(QByteArrayView(text, written - text), false, back) ==
                                    TNumberRead::Finite &&
                                back == v.value,
                            QByteArray(text, written - text));
        }

        // As the view may hand it over: a dot where an LF came, a CR left at the end.
        const QByteArray framedLine = "\x07" + line + "\r"; // the labels point into it
        framed.Parse(framedLine, other);
        FUZZ_CHECK_SHOW(sameLine(out, other), line);
    }
    return 0;
}
