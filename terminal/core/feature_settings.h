#pragma once
// The settings of the features beyond the first design: time stamps with
// milliseconds, line ends, ANSI colours, wrapping long lines and the
// highlight rules, the live log's last folder and whether it wrote raw
// bytes, and each function key's repeat interval. They live in sections of
// their own after "Connection" and "FunctionKeys": [View] Milliseconds,
// LineEnd (CR, LF or Any), AnsiColours, WrapLines, Highlights (how many
// rules) and Highlight1 to HighlightN (highlight_rules.h), TypeIntoTerminal,
// Backspace (BS or DEL) and TypedEcho; [Log] Folder and Raw; [Repeat] F1 to
// F12; and in [Connection], beside the link's own keys, SendLineEnd (None,
// CR, LF or CRLF): the line end Enter and "Send" add.
//
// A key is written only once its feature has been used: when its value is
// not the default, or when the file holds the key already. So the settings
// file of a run that used none of them stays exactly as it was.

#include "terminal/core/highlight_rules.h"
#include "terminal/core/receive_render.h"
#include "terminal/core/typed_keys.h"

#include <QList>
#include <QString>
#include <array>

class TIniFile;

struct TFeatureSettings {
    static constexpr int DefaultRepeatMs = 1000;
    static constexpr int MinRepeatMs = 10;
    static constexpr int MaxRepeatMs = 3600000; // an hour

    bool milliseconds = false;
    TLineEnds lineEnds = TLineEnds::Cr;
    bool ansiColours = false;
    bool wrapLines = false;
    QList<THighlightRule> highlights = DefaultHighlightRules();
    QString logFolder;   // empty: none chosen yet
    bool rawLog = false; // the last log wrote the bytes as received
    std::array<int, 12> repeatMs = filled(DefaultRepeatMs);
    TSendLineEnd sendLineEnd = TSendLineEnd::None;
    bool typeIntoTerminal = false; // keys in the view go to the link
    bool backspaceDel = false;     // typed Backspace sends DEL, else BS
    bool typedEcho = false;        // typed keys are echoed as LOCAL lines

    static constexpr std::array<int, 12> filled(int ms) {
        std::array<int, 12> a{};
        a.fill(ms);
        return a;
    }
};

// A missing key, an interval outside MinRepeatMs..MaxRepeatMs, or a line
// end other than those named, gives the default. A highlight rule that
// cannot be read is left out.
TFeatureSettings ReadFeatureSettings(const TIniFile& ini);
// Throws EIniFileException when the file cannot be written.
void WriteFeatureSettings(TIniFile& ini, const TFeatureSettings& settings);
