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

// The long time format with the seconds followed by "." and three digits of
// milliseconds: "14:03:27.042" in the C locale, "2:03:27.042 PM" where the
// seconds come before the day half. A format without seconds gets the
// milliseconds at its end.
QByteArray TimeToStrMs(const QTime& time);
// TimeToStrMs(Time()), as cheap as TimeToStrNow.
QByteArray TimeToStrNowMs();

// The date in the user's short date format, then a blank and the long time
// format, unless the time of day is exactly midnight: then the date alone.
QByteArray DateTimeToStr(const QDateTime& when);

// Replaces the system clock; an empty function restores it.
void SetClockForTesting(std::function<QDateTime()> clock);
