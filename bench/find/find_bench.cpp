// How fast Edit > Find searches a large view: the line model filled with a
// few million received lines, then a search from the top for a text whose
// first match is near the top, in the middle or on the last line, and for
// one that is nowhere; with and without "Match Case"; then the same miss
// through Qt's plain indexOf, line by line, in the same run. Prints the
// median of five runs of each.
//
//   bench_find [lines]      (3,000,000 by default)

#include "terminal/core/terminal_find.h"
#include "terminal/core/terminal_lines.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

// Received lines as a device sends them: a stamp, then 60 characters of
// words and numbers.
QByteArray line(std::mt19937& random) {
    static const char* const words[] = {"temp",  "volt", "ok",  "status", "reading",
                                        "value", "err",  "ack", "seq",    "rx"};
    QByteArray text = "[14:03:27] REMOTE >";
    while (text.size() < 79) {
        text += words[random() % 10];
        text += '=';
        text += QByteArray::number(int(random() % 100000));
        text += ' ';
    }
    text.truncate(79);
    return text;
}

double medianMs(const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

} // namespace

int main(int argc, char** argv) {
    const qsizetype count = argc > 1 ? std::atoll(argv[1]) : 3000000;
    TTerminalLines lines;
    std::mt19937 random(14);
    QElapsedTimer fill;
    fill.start();
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray text = line(random);
        if (i == 10 || i == count / 2 || i == count - 2) text.replace(19, 6, "Needle");
        lines.Add(text);
    }
    lines.Add(" ");
    std::printf("bench_find: %lld lines of 79 characters, filled in %.0f ms\n",
                static_cast<long long>(lines.Count()), double(fill.elapsed()));

    struct Case {
        const char* what;
        qsizetype startLine; // the search starts just after the match before it
        QByteArray text;
    };
    const Case cases[] = {
        {"first match near the top   ", 0, "Needle"},
        {"first match in the middle  ", 11, "Needle"},
        {"first match on the last line", count / 2 + 1, "Needle"},
        {"a miss (all lines)          ", 0, "Haystack"},
    };
    for (const Case& c : cases)
        for (const bool matchCase : {true, false}) {
            const TFindPattern pattern(c.text, matchCase);
            TFindResult result;
            const double ms =
                medianMs([&] { result = FindForward(lines, pattern, c.startLine, 0); });
            std::printf("  %s  %-12s %8.1f ms  (line %lld)\n", c.what,
                        matchCase ? "match case" : "any case", ms,
                        static_cast<long long>(result.match.line));
        }
    const TFindPattern back("Haystack", false);
    const double ms = medianMs([&] { FindBackward(lines, back, count, 0); });
    std::printf("  a miss backwards             %-12s %8.1f ms\n", "any case", ms);

    // The same miss through Qt's own search of each line, in this run, as
    // the yardstick the filtered search is measured against.
    const double plain = medianMs([&] {
        qsizetype found = -1;
        for (qsizetype i = 0; i < lines.Count() && found < 0; ++i)
            found = lines.View(i).indexOf(QByteArrayView("Haystack"));
    });
    std::printf("  a miss, Qt indexOf per line  %-12s %8.1f ms\n", "match case", plain);
    return 0;
}
