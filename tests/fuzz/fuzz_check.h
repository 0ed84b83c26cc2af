#pragma once
// What every fuzz target uses to report a broken rule: a message on stderr,
// then abort(), which libFuzzer records as a crash with its input.

#include <QByteArray>
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void FuzzBroken(const char* rule, const char* file, int line,
                                    const QByteArray& detail = QByteArray()) {
    std::fprintf(stderr, "\nbroken rule at %s:%d: %s\n", file, line, rule);
    if (!detail.isEmpty())
        std::fprintf(stderr, "  %s\n", detail.toPercentEncoding(" []=>'#$").constData());
    std::abort();
}

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) FuzzBroken(#cond, __FILE__, __LINE__);                                        \
    } while (0)

// The same, with the bytes that show what went wrong.
#define FUZZ_CHECK_SHOW(cond, detail)                                                              \
    do {                                                                                           \
        if (!(cond)) FuzzBroken(#cond, __FILE__, __LINE__, (detail));                              \
    } while (0)
