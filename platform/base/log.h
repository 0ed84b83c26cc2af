#pragma once
// The developer logs of the lower layers, off unless switched on, e.g.
// QT_LOGGING_RULES="varnolt.*.debug=true". One line per event, naming the
// object and the call; nothing here reaches the user.
//
// varnolt.serial: the serial port, from the comm stand-in up through the
//   serial component: each open and close with the device path, each line
//   setting applied or refused, each failure with its errno and text.
// varnolt.settings: the settings store: each read and write of the file and
//   each failure with its cause.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSerial)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
