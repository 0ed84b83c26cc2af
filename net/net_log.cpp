#include "net/net_log.h"

// Debug messages only, and those off by default: the log is for developers.
Q_LOGGING_CATEGORY(lcNet, "varnolt.net", QtInfoMsg)
