#pragma once
// Key codes as the key handlers know them: Enter 13, Escape 27, Up 38,
// Down 40, F1..F12 112..123, digits and letters their upper-case character.

#include <QKeyEvent>

enum : int {
    VK_RETURN = 13,
    VK_ESCAPE = 27,
    VK_UP = 38,
    VK_DOWN = 40,
    VK_F1 = 112,
    VK_F12 = 123,
};

// 0 for a key without a code of its own.
int VirtualKey(const QKeyEvent& event);
