/*
 * Moves the feature settings between the struct and the ini file. Reading puts defaults in place
 * of missing or out-of-range intervals, and writing goes through writeUsed for each key. Both
 * directions must spell sections and keys alike, so keyName serves both for F1 to F12.
 */
#include "terminal/feature_settings.h"

#include "platform/file_names.h"
#include "platform/profile.h"

namespace {

QByteArray keyName(int n) {
    return "F" + QByteArray::number(n);
}

void writeUsed(TIniFile& ini, const QByteArray& section, const QByteArray& key,
               const QByteArray& value, const QByteArray& fallback) {
    // Without the ValueExists test, a stored 1 switched back to the default 0 would stay 1 in the
    // file.
    if (value != fallback || ini.ValueExists(section, key)) ini.WriteString(section, key, value);
}

} // namespace

TFeatureSettings ReadFeatureSettings(const TIniFile& ini) {
    TFeatureSettings s;
    s.milliseconds = ini.ReadBool("View", "Milliseconds", false);
    // File names are bytes on Linux: the folder is kept as the system spells it.
    s.logFolder = DecodeFileName(ini.ReadString("Log", "Folder", QByteArray()));
    for (int n = 1; n <= 12; ++n) {
        const int ms = ini.ReadInteger("Repeat", keyName(n), TFeatureSettings::DefaultRepeatMs);
        const bool inRange =
            ms >= TFeatureSettings::MinRepeatMs && ms <= TFeatureSettings::MaxRepeatMs;
        // A stored 5 is below the minimum of 10 and reads as 1000; the next write then replaces
        // it.
        s.repeatMs[size_t(n - 1)] = inRange ? ms : TFeatureSettings::DefaultRepeatMs;
    }
    return s;
}

void WriteFeatureSettings(TIniFile& ini, const TFeatureSettings& settings) {
    writeUsed(ini, "View", "Milliseconds", settings.milliseconds ? "1" : "0", "0");
    writeUsed(ini, "Log", "Folder", EncodeFileName(settings.logFolder), QByteArray());
    const QByteArray fallback = QByteArray::number(TFeatureSettings::DefaultRepeatMs);
    for (int n = 1; n <= 12; ++n)
        writeUsed(ini, "Repeat", keyName(n), QByteArray::number(settings.repeatMs[size_t(n - 1)]),
                  fallback);
}
