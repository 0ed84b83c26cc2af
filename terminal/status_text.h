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
    std::array<std::optional<QByteArray>, 10> panels;
};
TStatusTexts StatusTexts(const TStatusInput& in);

// "Varnolt - [<description>]" and "<description> - Varnolt" while a link is in use.
QByteArray CaptionText(bool linkInUse, const QByteArray& description);
QByteArray TitleText(bool linkInUse, const QByteArray& description);
