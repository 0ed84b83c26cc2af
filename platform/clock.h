#pragma once
// The clock and the user's date and time formats. Tests fix the clock through
// SetClockForTesting so that time stamps are predictable.

#include <QByteArray>
#include <QDateTime>
#include <functional>

QDateTime Now();
QTime Time();     // the time of day now
QDateTime Date(); // today at midnight

// The time in the user's long time format (LC_TIME), "14:03:27" in the C locale.
QByteArray TimeToStr(const QTime& time);

// TimeToStr(Time()), cheap enough to call for every line of a flood: the
// text is made once per second of the clock.
QByteArray TimeToStrNow();

// The date in the user's short date format, then a blank and the long time
// format, unless the time of day is exactly midnight: then the date alone.
QByteArray DateTimeToStr(const QDateTime& when);

// Replaces the system clock; an empty function restores it.
void SetClockForTesting(std::function<QDateTime()> clock);
