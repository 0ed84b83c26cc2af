/*
 * Loads the optional terminal settings from an ini file and stores them back. Reading puts a
 * default in place of a missing value, and of a name or repeat time it does not accept. Writing
 * skips a setting that is at its default and has no key yet, so a file gains keys only for what
 * was changed. The two directions must therefore agree on section, key and default: a default
 * changed on one side only would make an unwritten setting come back different.
 */
#include "terminal/core/feature_settings.h"

#include "platform/files/file_names.h"
#include "platform/files/profile.h"

#include <algorithm>

namespace {

QByteArray keyName(int n) {
    return "F" + QByteArray::number(n);
}

// The ValueExists test matters when a setting returns to its default: with LineEnd=LF in the file
// and "CR" chosen again, skipping the write would bring LF back at the next start.
void writeUsed(TIniFile& ini, const QByteArray& section, const QByteArray& key,
               const QByteArray& value, const QByteArray& fallback) {
    if (value != fallback || ini.ValueExists(section, key)) ini.WriteString(section, key, value);
}

// The position of a name here is its TLineEnds value, for reading and writing alike, so the order
// must follow the enum.
const char* const LineEndNames[] = {"CR", "LF", "Any"};

TLineEnds readLineEnds(const QByteArray& text) {
    for (int i = 0; i < 3; ++i)
        if (text.compare(LineEndNames[i], Qt::CaseInsensitive) == 0) return TLineEnds(i);
    return TLineEnds::Cr;
}

// At most this many rules are read: a list no one could keep in view.
constexpr int MaxHighlights = 200;

// A missing count means the list was never stored and gives the default rules, while a stored 0
// gives an empty list. An entry that does not decode is left out, so the result can be shorter
// than the count.
QList<THighlightRule> readHighlights(const TIniFile& ini) {
    if (!ini.ValueExists("View", "Highlights")) return DefaultHighlightRules();
    QList<THighlightRule> rules;
    const int count = std::clamp(ini.ReadInteger("View", "Highlights", 0), 0, MaxHighlights);
    for (int n = 1; n <= count; ++n)
        if (auto rule = DecodeHighlightRule(
                ini.ReadString("View", "Highlight" + QByteArray::number(n), QByteArray())))
            rules.append(*rule);
    return rules;
}

void writeHighlights(TIniFile& ini, const QList<THighlightRule>& rules) {
    // The count key alone marks a stored list. Once it exists, even the default rules are written
    // out, or the earlier list would be read again.
    if (rules == DefaultHighlightRules() && !ini.ValueExists("View", "Highlights")) return;
    ini.WriteString("View", "Highlights", QByteArray::number(rules.size()));
    // Quoted, so that blanks at either end of a pattern come back.
    for (qsizetype n = 1; n <= rules.size(); ++n)
        ini.WriteString("View", "Highlight" + QByteArray::number(n),
                        '"' + EncodeHighlightRule(rules[n - 1]) + '"');
}

} // namespace

TFeatureSettings ReadFeatureSettings(const TIniFile& ini) {
    TFeatureSettings s;
    s.milliseconds = ini.ReadBool("View", "Milliseconds", false);
    s.lineEnds = readLineEnds(ini.ReadString("View", "LineEnd", "CR"));
    s.ansiColours = ini.ReadBool("View", "AnsiColours", false);
    s.wrapLines = ini.ReadBool("View", "WrapLines", false);
    s.highlights = readHighlights(ini);
    s.rawLog = ini.ReadBool("Log", "Raw", false);
    // File names are bytes on Linux: the folder is kept as the system spells it.
    s.logFolder = DecodeFileName(ini.ReadString("Log", "Folder", QByteArray()));
    for (int n = 1; n <= 12; ++n) {
        // A time outside the limits falls back to the default instead of moving to the nearest
        // limit. Key F1 belongs to index 0, F12 to index 11.
        const int ms = ini.ReadInteger("Repeat", keyName(n), TFeatureSettings::DefaultRepeatMs);
        const bool inRange =
            ms >= TFeatureSettings::MinRepeatMs && ms <= TFeatureSettings::MaxRepeatMs;
        s.repeatMs[size_t(n - 1)] = inRange ? ms : TFeatureSettings::DefaultRepeatMs;
    }
    // An unknown name ends as None, just as a missing key does.
    s.sendLineEnd = ParseSendLineEnd(ini.ReadString("Connection", "SendLineEnd", "None"))
                        .value_or(TSendLineEnd::None);
    s.typeIntoTerminal = ini.ReadBool("View", "TypeIntoTerminal", false);
    // Anything but DEL, in either case of letters, counts as BS.
    s.backspaceDel =
        ini.ReadString("View", "Backspace", "BS").compare("DEL", Qt::CaseInsensitive) == 0;
    s.typedEcho = ini.ReadBool("View", "TypedEcho", false);
    return s;
}

void WriteFeatureSettings(TIniFile& ini, const TFeatureSettings& settings) {
    writeUsed(ini, "Connection", "SendLineEnd", SendLineEndName(settings.sendLineEnd), "None");
    writeUsed(ini, "View", "Milliseconds", settings.milliseconds ? "1" : "0", "0");
    writeUsed(ini, "View", "LineEnd", LineEndNames[int(settings.lineEnds)], "CR");
    writeUsed(ini, "View", "AnsiColours", settings.ansiColours ? "1" : "0", "0");
    writeUsed(ini, "View", "WrapLines", settings.wrapLines ? "1" : "0", "0");
    writeHighlights(ini, settings.highlights);
    writeUsed(ini, "View", "TypeIntoTerminal", settings.typeIntoTerminal ? "1" : "0", "0");
    writeUsed(ini, "View", "Backspace", settings.backspaceDel ? "DEL" : "BS", "BS");
    writeUsed(ini, "View", "TypedEcho", settings.typedEcho ? "1" : "0", "0");
    writeUsed(ini, "Log", "Folder", EncodeFileName(settings.logFolder), QByteArray());
    writeUsed(ini, "Log", "Raw", settings.rawLog ? "1" : "0", "0");
    // writeUsed compares text, so the default must be formatted just as the values are.
    const QByteArray fallback = QByteArray::number(TFeatureSettings::DefaultRepeatMs);
    for (int n = 1; n <= 12; ++n)
        writeUsed(ini, "Repeat", keyName(n), QByteArray::number(settings.repeatMs[size_t(n - 1)]),
                  fallback);
}
