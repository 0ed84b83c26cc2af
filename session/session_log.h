#pragma once
// The session's developer log, "varnolt.session": opens, closes, link events
// and failures with their causes. Off unless QT_LOGGING_RULES switches it on.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSession)
