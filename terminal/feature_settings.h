#pragma once
// The settings of the features beyond the first design: time stamps with
// milliseconds, the live log's last folder, and each function key's repeat
// interval. They live in sections of their own after "Connection" and
// "FunctionKeys": [View] Milliseconds, [Log] Folder, [Repeat] F1 to F12.
//
// A key is written only once its feature has been used: when its value is
// not the default, or when the file holds the key already. So the settings
// file of a run that used none of them stays exactly as it was.

#include <QString>
#include <array>

class TIniFile;

struct TFeatureSettings {
    static constexpr int DefaultRepeatMs = 1000;
    static constexpr int MinRepeatMs = 10;
    static constexpr int MaxRepeatMs = 3600000; // an hour

    bool milliseconds = false;
    QString logFolder; // empty: none chosen yet
    std::array<int, 12> repeatMs = filled(DefaultRepeatMs);

    static constexpr std::array<int, 12> filled(int ms) {
        std::array<int, 12> a{};
        a.fill(ms);
        return a;
    }
};

// A missing key, or an interval outside MinRepeatMs..MaxRepeatMs, gives the
// default.
TFeatureSettings ReadFeatureSettings(const TIniFile& ini);
// Throws EIniFileException when the file cannot be written.
void WriteFeatureSettings(TIniFile& ini, const TFeatureSettings& settings);
