#pragma once
// Recordings of what real devices print (tests/fixtures/device_output/), and
// what the terminal should show of them: the received lines' text, worked
// out here by the plainest reading of the rules, for tests to compare with
// what the program made of the same bytes.
//
//   esp32_boot              ROM lines, then ESP-IDF log lines coloured by level
//   zephyr_shell            coloured log levels, the "uart:~$ " prompt, echoed typing
//   sensor_lf               lines that end with LF alone
//   uboot_version_printenv  a U-Boot prompt answering version and printenv
//   linux_boot              a Linux kernel and systemd on the console

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

QStringList DeviceOutputNames();
// The recording's bytes; empty when it is missing.
QByteArray DeviceOutput(const QString& name);

// The bytes with every complete escape sequence of at most 64 bytes taken
// out (CSI, escape, and OSC/DCS/SOS/PM/APC strings up to ST or, for OSC,
// BEL); anything else stays.
QByteArray WithoutEscapeSequences(QByteArrayView bytes);

// The text of every received line the bytes make, as the view shows it
// after the stamp, the line in progress last (when the bytes do not end
// with a line end). lineEnds: "CR", "LF" or "Any" (CR, LF or CR LF).
// Lines longer than the view's line limit are not split here. With colours,
// BS moves back over the line in progress, and ESC [ K erases it from there.
QList<QByteArray> ExpectedLines(QByteArrayView bytes, QByteArrayView lineEnds, bool colours);

// The text after the stamp of each "REMOTE >" line of a saved capture (the
// view's lines, CR LF after each).
QList<QByteArray> CapturedLines(const QByteArray& capture);
