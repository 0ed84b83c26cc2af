/*
 * Loads and stores a port's two line settings, building a new TIniFile on each call, so this code
 * itself keeps no copy between calls.
 */
#include "session/line_choice.h"

#include "platform/files/app_files.h"
#include "platform/files/profile.h"

namespace {

const QByteArray Section = "Serial";

// For port 3 and "DTR" this gives "COM3DTR".
QByteArray key(int port, const char* line) {
    return "COM" + QByteArray::number(port) + line;
}

} // namespace

TLineChoice ReadLineChoice(int Port) {
    const TIniFile ini(SettingsFileName());
    return {ini.ReadBool(Section, key(Port, "DTR"), false),
            ini.ReadBool(Section, key(Port, "RTS"), false)};
}

void WriteLineChoice(int Port, TLineChoice Choice) {
    TIniFile ini(SettingsFileName());
    ini.HoldWrites(); // both keys, or neither
    ini.WriteBool(Section, key(Port, "DTR"), Choice.dtr);
    ini.WriteBool(Section, key(Port, "RTS"), Choice.rts);
    // Ends the hold begun above: both values go out together here.
    ini.UpdateFile();
}
