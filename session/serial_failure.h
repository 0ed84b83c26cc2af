#pragma once
// What the user is told when a serial port does not open: the line the
// dialog always showed, "Cannot connect to RS232 port n", and below it why,
// naming the device, and what to do where there is something to do. A long
// path loses its middle, so that the box stays as wide as a box.

#include "platform/comm/error.h"

#include <QString>

QString SerialFailureText(int Port, const CommErrorInfo& Cause);
