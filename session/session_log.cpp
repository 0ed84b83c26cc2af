#include "session/session_log.h"

// Debug messages only, and those off by default: the log is for developers.
Q_LOGGING_CATEGORY(lcSession, "varnolt.session", QtInfoMsg)
