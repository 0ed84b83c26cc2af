#pragma once
// Varnolt's own icon, drawn from the same picture (resources/varnolt.svg)
// that the desktop entry shows.

#include <QIcon>

// The icon at the sizes a desktop asks for, 16 to 256 pixels.
QIcon VarnoltIcon();
