#include "platform/base/clock.h"

#include <QString>
#include <clocale>
#include <ctime>
#include <langinfo.h>
#include <locale.h>

namespace {

std::function<QDateTime()>& clockOverride() {
    static std::function<QDateTime()> clock;
    return clock;
}

// The user's LC_TIME, taken from the environment once; independent of the
// process-wide setlocale so that nothing else can change the stamps.
locale_t timeLocale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_TIME_MASK, "", locale_t(nullptr));
        return l ? l : newlocale(LC_TIME_MASK, "C", locale_t(nullptr));
    }();
    return loc;
}

QByteArray format(const char* pattern, const QDate& date, const QTime& time) {
    std::tm tm{};
    tm.tm_year = date.year() - 1900;
    tm.tm_mon = date.month() - 1;
    tm.tm_mday = date.day();
    tm.tm_wday = date.dayOfWeek() % 7;
    tm.tm_yday = date.dayOfYear() - 1;
    tm.tm_hour = time.hour();
    tm.tm_min = time.minute();
    tm.tm_sec = time.second();
    tm.tm_isdst = -1;
    char buffer[128];
    const size_t n = strftime_l(buffer, sizeof buffer, pattern, &tm, timeLocale());
    // Stamps go into 8-bit lines: anything beyond Latin-1 becomes "?".
    return QString::fromLocal8Bit(buffer, qsizetype(n)).toLatin1();
}

QByteArray format(nl_item item, const QDate& date, const QTime& time) {
    return format(nl_langinfo_l(item, timeLocale()), date, time);
}

// The long time format cut after its seconds, so that the milliseconds can go
// between the two halves. Compound conversions are spelled out first, so
// that their seconds can be found.
struct MsFormat {
    QByteArray head;
    QByteArray tail;
};

const MsFormat& msFormat() {
    static const MsFormat split = [] {
        QByteArray pattern = nl_langinfo_l(T_FMT, timeLocale());
        QByteArray plain;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if (pattern[i] != '%' || i + 1 == pattern.size()) {
                plain += pattern[i];
                continue;
            }
            const char c = pattern[++i];
            if (c == 'T')
                plain += "%H:%M:%S";
            else if (c == 'r')
                plain += nl_langinfo_l(T_FMT_AMPM, timeLocale());
            else
                plain += QByteArray("%") + c;
        }
        // The first seconds conversion, with or without an E or O modifier.
        for (qsizetype i = 0; i + 1 < plain.size(); ++i) {
            if (plain[i] != '%') continue;
            qsizetype j = i + 1;
            if (plain[j] == 'E' || plain[j] == 'O') ++j;
            if (j < plain.size() && plain[j] == 'S')
                return MsFormat{plain.left(j + 1), plain.mid(j + 1)};
            i = j; // "%%" and other conversions are passed over whole
        }
        return MsFormat{plain, QByteArray()};
    }();
    return split;
}

QByteArray withMs(const QByteArray& head, int ms, const QByteArray& tail) {
    const char digits[4] = {'.', char('0' + ms / 100), char('0' + ms / 10 % 10),
                            char('0' + ms % 10)};
    QByteArray text;
    text.reserve(head.size() + 4 + tail.size());
    return text.append(head).append(digits, 4).append(tail);
}

} // namespace

QDateTime Now() {
    if (clockOverride()) return clockOverride()();
    return QDateTime::currentDateTime();
}

QTime Time() {
    return Now().time();
}

QDateTime Date() {
    return QDateTime(Now().date(), QTime(0, 0));
}

QByteArray TimeToStr(const QTime& time) {
    return format(T_FMT, QDate(2000, 1, 1), time);
}

namespace {

// The stamps of the current second, made once per second of the system
// clock on each thread that asks; `ms` is the milliseconds into it.
struct SecondStamps {
    time_t second = -1;
    QByteArray plain; // "14:03:27"
    QByteArray head;  // the milliseconds go between head and tail
    QByteArray tail;
    int ms = 0;
};

const SecondStamps& stampsNow() {
    thread_local SecondStamps s;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    s.ms = int(now.tv_nsec / 1000000);
    if (now.tv_sec != s.second) {
        s.second = now.tv_sec;
        const QTime time = QDateTime::fromSecsSinceEpoch(now.tv_sec).time();
        const MsFormat& f = msFormat();
        const QDate day(2000, 1, 1);
        s.plain = TimeToStr(time);
        s.head = format(f.head.constData(), day, time);
        s.tail = format(f.tail.constData(), day, time);
    }
    return s;
}

} // namespace

QByteArray TimeToStrNow() {
    if (clockOverride()) return TimeToStr(Time());
    return stampsNow().plain;
}

QByteArray TimeToStrMs(const QTime& time) {
    const MsFormat& f = msFormat();
    const QDate day(2000, 1, 1);
    return withMs(format(f.head.constData(), day, time), time.msec(),
                  format(f.tail.constData(), day, time));
}

QByteArray TimeToStrNowMs() {
    if (clockOverride()) return TimeToStrMs(Time());
    const SecondStamps& s = stampsNow();
    return withMs(s.head, s.ms, s.tail);
}

QByteArray DateTimeToStr(const QDateTime& when) {
    QByteArray text = format(D_FMT, when.date(), when.time());
    if (when.time() != QTime(0, 0)) text += ' ' + format(T_FMT, when.date(), when.time());
    return text;
}

void SetClockForTesting(std::function<QDateTime()> clock) {
    clockOverride() = std::move(clock);
}
