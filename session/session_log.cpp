#include "session/session_log.h"

// Info and debug stay off by default; the user's messages are never here.
Q_LOGGING_CATEGORY(lcSession, "varnolt.session", QtWarningMsg)
