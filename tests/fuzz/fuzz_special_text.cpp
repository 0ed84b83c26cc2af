// DecodeSpecial on any bytes: either bytes no longer than the text, or an
// EConvertError that names the three-character number field that failed.

#include "platform/base/conversions.h"
#include "platform/base/exceptions.h"
#include "terminal/core/special_text.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdint>

namespace {

const QByteArray MessageTail = "' is not a valid integer value";

// Every "#" and "$" doubled: the text then stands for itself.
QByteArray escaped(const QByteArray& text) {
    QByteArray out;
    for (const char c : text) {
        out.append(c);
        if (c == '#' || c == '$') out.append(c);
    }
    return out;
}

// Every byte as a code: "$xx" or "#nnn".
QByteArray coded(const QByteArray& text, bool hex) {
    QByteArray out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        out += hex ? "$" + IntToHex(b, 2).toLower()
                   : "#" + QByteArray::number(b).rightJustified(3, '0');
    }
    return out;
}

// The field a failure names is the one at a "$" (sign included) or after a
// "#" somewhere in the text, blanks past its end included.
bool isFieldOf(const QByteArray& field, const QByteArray& text) {
    const QByteArray padded = text + "   ";
    for (qsizetype p = 0; p < text.size(); ++p) {
        if (text[p] == '$' && padded.mid(p, 3) == field) return true;
        if (text[p] == '#' && padded.mid(p + 1, 3) == field) return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QByteArray out = DecodeSpecial(text);
        FUZZ_CHECK(out.size() <= text.size());
        if (!text.contains('#') && !text.contains('$')) FUZZ_CHECK(out == text);
    } catch (const EConvertError& e) {
        const QByteArray message = e.Message().toLatin1();
        FUZZ_CHECK_SHOW(message.size() == 4 + MessageTail.size() && message.startsWith('\'') &&
                            message.endsWith(MessageTail),
                        message);
        const QByteArray field = message.mid(1, 3);
        FUZZ_CHECK_SHOW(!TryStrToInt(field), field);
        FUZZ_CHECK_SHOW(isFieldOf(field, text), field);
    }

    // Whatever the bytes, their escaped form and their codes decode to them.
    FUZZ_CHECK(DecodeSpecial(escaped(text)) == text);
    if (size <= 1024) {
        FUZZ_CHECK(DecodeSpecial(coded(text, true)) == text);
        FUZZ_CHECK(DecodeSpecial(coded(text, false)) == text);
    }
    return 0;
}
