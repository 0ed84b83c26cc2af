#pragma once
// Files the program writes, compared line by line with what they should
// hold. A pattern is literal text except for four stand-ins: {T} a time
// stamp (14:03:27), {MS} one with milliseconds (14:03:27.042), {DATE} a
// date (12/14/24), {*} any text without a comma.

#include <QByteArray>
#include <QStringList>
#include <gtest/gtest.h>

// Every line of the file ends with CR LF and matches its pattern, and there
// are as many lines as patterns. On a mismatch the message shows both.
::testing::AssertionResult LinesMatch(const QByteArray& file, const QStringList& patterns);

// The exact bytes of a file of lines, each followed by CR LF.
QByteArray CrLfLines(const QStringList& lines);
