/*
 * Builds the start of a line from the current time and a tag picked by the TLineTag value, so
 * table and enum must keep the same order.
 */
#include "terminal/core/line_prefix.h"

#include "platform/base/clock.h"

QByteArray LinePrefix(TLineTag Tag, TTimeStamps Stamps) {
    static const char* const tags[] = {"] REMOTE >", "] COMMAND>", "] LOCAL  >", " ] LOCAL  >",
                                       "] LOCAL^ >"};
    const QByteArray time = Stamps == TTimeStamps::Milliseconds ? TimeToStrNowMs() : TimeToStrNow();
    return '[' + time + tags[int(Tag)];
}
