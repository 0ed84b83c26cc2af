/*
 * Turns received bytes into finished lines and one line in progress. The renderer takes up the
 * view's last line, Render cuts the bytes into runs and ends a line at a CR or when it is full,
 * and Finish stores the rest. Finish must come last, as text held in line_ reaches the view only
 * through write.
 */
#include "terminal/receive_render.h"

#include "terminal/line_prefix.h"
#include "terminal/terminal_lines.h"

#include <QByteArray>
#include <cstring>

namespace {

const char HexDigits[] = "0123456789ABCDEF";

void appendHex(QByteArray& line, unsigned char b) {
    const char pair[2] = {HexDigits[b >> 4], HexDigits[b & 15]};
    line.append(pair, 2);
}

} // namespace

TReceiveRenderer::TReceiveRenderer(TTerminalLines& lines, TDisplayMode mode, TTimeStamps stamps)
    : lines_(lines), hex_(mode == TDisplayMode::Hex), stamps_(stamps) {
    // The placeholder is left out, or its blank would lead the next received line.
    if (!lines_.EndsWithPlaceholder()) line_ = lines_.LastLine();
    line_.reserve(1024);
}

void TReceiveRenderer::Render(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // A full line still takes the byte that ends it: 300 ASCII bytes without CR, from an empty
        // line, give 257 characters and leave 43 for the next.
        if (*p == '\r' || line_.size() >= ReceivedLineLimit) {
            if (hex_)
                appendHex(line_, *p);
            else if (*p != '\r')
                appendAscii(p, 1); // shown at the end of the full line
            endLine();
            ++p;
            continue;
        }
        p = hex_ ? appendHexRun(p, end) : appendAsciiRun(p, end);
    }
}

void TReceiveRenderer::Finish() {
    // Empty after a closing CR: the placeholder already ends the view, and writing would stamp a
    // line without text.
    if (!line_.isEmpty()) write(true);
}

// Bytes up to the next CR or until the line is full, in one go.
const unsigned char* TReceiveRenderer::appendAsciiRun(const unsigned char* p,
                                                      const unsigned char* end) {
    qsizetype n = std::min<qsizetype>(end - p, ReceivedLineLimit - line_.size());
    if (const void* cr = std::memchr(p, '\r', size_t(n)))
        n = static_cast<const unsigned char*>(cr) - p;
    appendAscii(p, n);
    return p + n;
}

void TReceiveRenderer::appendAscii(const unsigned char* p, qsizetype n) {
    const qsizetype at = line_.size();
    line_.append(reinterpret_cast<const char*>(p), n);
    char* out = line_.data() + at;
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(out[i]) < 32) out[i] = 7;
}

const unsigned char* TReceiveRenderer::appendHexRun(const unsigned char* p,
                                                    const unsigned char* end) {
    // A multiple of three, so one bounds check covers three writes. From empty, 86 bytes (258
    // characters) fill a line.
    char buffer[3 * 96];
    char* out = buffer;
    qsizetype size = line_.size();
    while (p < end && *p != '\r' && size < ReceivedLineLimit && out < buffer + sizeof buffer) {
        *out++ = HexDigits[*p >> 4];
        *out++ = HexDigits[*p & 15];
        *out++ = ' ';
        size += 3;
        ++p;
    }
    line_.append(buffer, out - buffer);
    return p;
}

// A line taken up from an earlier batch has already replaced the placeholder, so it gets no second
// stamp.
void TReceiveRenderer::write(bool inProgress) {
    // The first line of an empty view goes unstamped, but one in progress
    // that is a lone blank would pass for the placeholder and be written
    // over: it is stamped.
    if (lines_.EndsWithPlaceholder() || (inProgress && line_ == " "))
        line_.prepend(LinePrefix(TLineTag::Remote, stamps_));
    lines_.SetLastLine(line_);
}

void TReceiveRenderer::endLine() {
    // Must precede Add, as SetLastLine would otherwise overwrite the new placeholder.
    write(false);
    lines_.Add(" ");
    // Keeps the reserved memory for the next line.
    line_.resize(0);
}

void RenderReceived(TTerminalLines& lines, QByteArrayView batch, TDisplayMode mode,
                    TTimeStamps stamps) {
    TReceiveRenderer renderer(lines, mode, stamps);
    renderer.Render(batch);
    renderer.Finish();
}
