/*
 * Tells the time, from the system clock or a test's replacement, and turns it into text by the
 * user's LC_TIME formats. Time() and Date() build on Now(), which chooses the clock; TimeToStrNow
 * makes that choice itself, as it reads the system clock directly. All text comes out of format().
 */
#include "platform/clock.h"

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
        // newlocale fails when the environment names a locale that is not installed; the C formats
        // then stand in.
        return l ? l : newlocale(LC_TIME_MASK, "C", locale_t(nullptr));
    }();
    return loc;
}

QByteArray format(nl_item item, const QDate& date, const QTime& time) {
    std::tm tm{};
    tm.tm_year = date.year() - 1900;
    tm.tm_mon = date.month() - 1;
    tm.tm_mday = date.day();
    // Qt counts Monday as 1 to Sunday as 7, struct tm Sunday as 0 to Saturday as 6: 7 % 7 gives 0,
    // the rest stay.
    tm.tm_wday = date.dayOfWeek() % 7;
    tm.tm_yday = date.dayOfYear() - 1;
    tm.tm_hour = time.hour();
    tm.tm_min = time.minute();
    tm.tm_sec = time.second();
    tm.tm_isdst = -1;
    char buffer[128];
    const size_t n =
        strftime_l(buffer, sizeof buffer, nl_langinfo_l(item, timeLocale()), &tm, timeLocale());
    // Stamps go into 8-bit lines: anything beyond Latin-1 becomes "?".
    return QString::fromLocal8Bit(buffer, qsizetype(n)).toLatin1();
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

QByteArray TimeToStrNow() {
    if (clockOverride()) return TimeToStr(Time());
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // One cache per thread, so no lock is needed; the text is made again only when the second
    // differs.
    thread_local time_t second = -1;
    thread_local QByteArray text;
    if (now.tv_sec != second) {
        second = now.tv_sec;
        text = TimeToStr(QDateTime::fromSecsSinceEpoch(now.tv_sec).time());
    }
    return text;
}

QByteArray DateTimeToStr(const QDateTime& when) {
    QByteArray text = format(D_FMT, when.date(), when.time());
    if (when.time() != QTime(0, 0)) text += ' ' + format(T_FMT, when.date(), when.time());
    return text;
}

void SetClockForTesting(std::function<QDateTime()> clock) {
    clockOverride() = std::move(clock);
}
