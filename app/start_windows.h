#pragma once
// The windows a start asks for: the program's own start, or a second start
// handed over to the running program.

#include "app/command_line.h"

#include <QString>

class TWindowSets;

// Maps each --device to its COM number (the [Ports] section); the first
// device that cannot be mapped gives the message, as "--device '<path>':
// <why>", and the rest stays unmapped.
QString MapCommandLineDevices(TCommandLine& Line);

// The program's start: without a link the windows open at the last exit;
// with links the first one in the program's own window and every further
// one in a window with a profile of its own, each connecting at its first
// tick. The log file goes with the first window.
void OpenStartWindows(TWindowSets& Sets, const TCommandLine& Line);

// A second start, handed over: a new window with a profile of its own for
// each link, or one when none is given. A relative log path is taken from
// WorkingFolder. A device that cannot be mapped is said in the error box.
void OpenHandedOverWindows(TWindowSets& Sets, TCommandLine Line, const QString& WorkingFolder);
