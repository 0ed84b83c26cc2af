#include "platform/base/log.h"

// Debug messages only, and those off by default: the log is for developers.
Q_LOGGING_CATEGORY(lcSerial, "varnolt.serial", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "varnolt.settings", QtInfoMsg)
