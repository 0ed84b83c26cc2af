/*
 * Puts the bracketed time before a tag; the table's order must follow TLineTag's values.
 */
#include "terminal/line_prefix.h"

#include "platform/clock.h"

QByteArray LinePrefix(TLineTag Tag) {
    static const char* const tags[] = {"] REMOTE >", "] COMMAND>", "] LOCAL  >", " ] LOCAL  >",
                                       "] LOCAL^ >"};
    return '[' + TimeToStrNow() + tags[int(Tag)];
}
