/*
 * Reads the parameters of one SGR sequence and applies them to a text attribute. The text is first
 * split into numbers, with colon groups kept apart from semicolons; ApplySgr then walks the
 * numbers from left to right, and extendedColour moves its index past the numbers a colour took.
 * The work is done on a copy that is written back at the end, so unreadable text changes nothing,
 * while an unreadable colour keeps what came before it.
 */
#include "terminal/core/sgr.h"

namespace {

constexpr int Missing = -1;
// A sequence holds at most TEscapeParser::MaxLength bytes: at most 32 numbers.
constexpr int MaxNumbers = 40;

// The parameters: numbers (Missing where empty), each with the number of
// sub-parameters that follow it after ":".
struct Parameters {
    // Entries from count on are left uninitialised. "4:3;1" gives values 4, 3, 1 and subs 1, 0, 0.
    int value[MaxNumbers];
    int subs[MaxNumbers]; // of the first number of a group: how many follow with ":"
    int count = 0;

    // The last number is pushed without a separator after it, so empty text still gives one
    // Missing entry, which ApplySgr takes as 0, a reset.
    bool read(QByteArrayView text) {
        int group = 0;
        int number = Missing;
        auto push = [&](bool sub) {
            if (count == MaxNumbers) return false;
            value[count] = number;
            subs[count] = 0;
            if (sub)
                ++subs[group];
            else
                group = count;
            ++count;
            number = Missing;
            return true;
        };
        bool sub = false;
        for (const char c : text) {
            if (c >= '0' && c <= '9') {
                // The cap keeps a long run of digits from overflowing int: at most 100000 * 10 + 9
                // is computed before it is cut back.
                number = std::min((number == Missing ? 0 : number * 10) + (c - '0'), 100000);
            } else if (c == ';' || c == ':') {
                if (!push(sub)) return false;
                sub = c == ':';
            } else {
                return false;
            }
        }
        return push(sub);
    }
};

int orZero(int v) {
    return v == Missing ? 0 : v;
}

bool isByte(int v) {
    return v >= 0 && v <= 255;
}

// 38 or 48 at index i; false when the colour cannot be read.
bool extendedColour(const Parameters& p, int& i, uint32_t& colour) {
    const int subs = p.subs[i];
    if (subs > 0) { // 38:5:n, 38:2:r:g:b or 38:2:id:r:g:b, all within the group
        const int* v = p.value + i + 1;
        const int mode = v[0];
        // Left on the group's last number, so the caller's ++i lands on the next group.
        i += subs;
        if (mode == 5 && subs >= 2 && isByte(orZero(v[1]))) {
            colour = TColour::Indexed(orZero(v[1]));
            return true;
        }
        if (mode == 2 && subs >= 4) {
            // With five or more, the number after the mode is an id and is skipped: 38:2::10:20:30
            // has an empty one, so red is v[2].
            const int* rgb = v + (subs >= 5 ? 2 : 1);
            if (!isByte(orZero(rgb[0])) || !isByte(orZero(rgb[1])) || !isByte(orZero(rgb[2])))
                return false;
            colour = TColour::Rgb(orZero(rgb[0]), orZero(rgb[1]), orZero(rgb[2]));
            return true;
        }
        return false;
    }
    // Numbers remaining after this one; checked before each look ahead. For "38;5;196" at i = 0 it
    // is 2, just enough.
    const int left = p.count - i - 1;
    if (left >= 2 && p.value[i + 1] == 5 && isByte(orZero(p.value[i + 2]))) {
        colour = TColour::Indexed(orZero(p.value[i + 2]));
        i += 2;
        return true;
    }
    if (left >= 4 && p.value[i + 1] == 2) {
        const int r = orZero(p.value[i + 2]), g = orZero(p.value[i + 3]),
                  b = orZero(p.value[i + 4]);
        if (!isByte(r) || !isByte(g) || !isByte(b)) return false;
        colour = TColour::Rgb(r, g, b);
        i += 4;
        return true;
    }
    return false;
}

void setFlag(TTextAttr& attr, uint8_t flag, bool on) {
    attr.flags = on ? uint8_t(attr.flags | flag) : uint8_t(attr.flags & ~flag);
}

} // namespace

void ApplySgr(TTextAttr& attr, QByteArrayView parameters) {
    Parameters p;
    if (!p.read(parameters)) return;
    TTextAttr a = attr;
    for (int i = 0; i < p.count; ++i) {
        const int n = orZero(p.value[i]);
        const int subs = p.subs[i];
        if (n == 38 || n == 48) {
            // Stops the walk but not the write-back: "31;38;5;300;1" sets foreground 1 and never
            // reaches bold.
            if (!extendedColour(p, i, n == 38 ? a.fg : a.bg)) break;
            continue;
        }
        if (n == 0) {
            a = TTextAttr();
        } else if (n == 1) {
            setFlag(a, TTextAttr::Bold, true);
        } else if (n == 2) {
            setFlag(a, TTextAttr::Faint, true);
        } else if (n == 3) {
            setFlag(a, TTextAttr::Italic, true);
        } else if (n == 4) {
            // Only a sub-parameter can switch it off here: "4;0" is underline followed by a full
            // reset.
            setFlag(a, TTextAttr::Underline, !(subs > 0 && orZero(p.value[i + 1]) == 0));
        } else if (n == 7) {
            setFlag(a, TTextAttr::Inverse, true);
        } else if (n == 21) {
            setFlag(a, TTextAttr::Underline, true);
        } else if (n == 22) {
            setFlag(a, TTextAttr::Bold, false);
            setFlag(a, TTextAttr::Faint, false);
        } else if (n == 23) {
            setFlag(a, TTextAttr::Italic, false);
        } else if (n == 24) {
            setFlag(a, TTextAttr::Underline, false);
        } else if (n == 27) {
            setFlag(a, TTextAttr::Inverse, false);
        } else if (n >= 30 && n <= 37) {
            a.fg = TColour::Indexed(n - 30);
        } else if (n == 39) {
            a.fg = TColour::Default;
        } else if (n >= 40 && n <= 47) {
            a.bg = TColour::Indexed(n - 40);
        } else if (n == 49) {
            a.bg = TColour::Default;
        } else if (n >= 90 && n <= 97) {
            a.fg = TColour::Indexed(n - 90 + 8);
        } else if (n >= 100 && n <= 107) {
            a.bg = TColour::Indexed(n - 100 + 8);
        }
        // Without this step the 3 of "4:3" would be read next as italic.
        i += subs; // sub-parameters of anything else say nothing here
    }
    attr = a;
}
