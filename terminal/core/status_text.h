#pragma once
// What the status bar, the caption and the application title say, as
// functions of the facts the session and the dialog's fields give.

#include "session/status_facts.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <optional>

// The description of the link in use; empty without a link.
QByteArray ConnectionText(const TConnectionTextInput& in);

struct TStatusTexts {
    bool linkInUse = false;
    // Nothing: the panel keeps what it showed before.
    std::array<std::optional<QByteArray>, 9> panels;
};
TStatusTexts StatusTexts(const TStatusInput& in);

// DTR and RTS of a serial link in use, beside the panels: "DTR on, RTS
// off", "flow" for a line the flow control drives; empty without one.
QByteArray ModemLinesText(const TStatusInput& in);
// The same, brief, for a narrow window: "DTR 1 RTS 0", "RTS flow".
QByteArray ModemLinesBrief(const TStatusInput& in);

// "Varnolt - [<description>]" and "<description> - Varnolt" while a link is in use.
QByteArray CaptionText(bool linkInUse, const QByteArray& description);
QByteArray TitleText(bool linkInUse, const QByteArray& description);
