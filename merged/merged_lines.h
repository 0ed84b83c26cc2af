#pragma once
// How the merged view writes a window's line: the time it was written to
// the millisecond, the window's short name, then the line as the window
// shows it, in the window's colour.

#include "terminal/core/text_attr.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// "[hh:mm:ss.zzz] name | line".
QByteArray MergedLine(const QDateTime& At, const QString& ShortName, QByteArrayView Line);

// The colour of the n-th window (from 0): bright, distinct ones in turn.
uint32_t MergedColour(int Window);

// The whole line in the window's colour.
TAttrRuns MergedRuns(int Window);
