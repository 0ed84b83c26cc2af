#include "terminal/core/receive_render.h"

#include "terminal/core/highlight_rules.h"
#include "terminal/core/line_prefix.h"
#include "terminal/core/sgr.h"
#include "terminal/core/terminal_lines.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace {

const char HexDigits[] = "0123456789ABCDEF";
constexpr unsigned char Cr = '\r';
constexpr unsigned char Lf = '\n';
constexpr unsigned char Esc = 0x1B;
constexpr unsigned char Bs = 0x08;
const QByteArray RemoteTag = "] REMOTE >";

void appendHex(QByteArray& line, unsigned char b) {
    const char pair[2] = {HexDigits[b >> 4], HexDigits[b & 15]};
    line.append(pair, 2);
}

} // namespace

void TReceiveState::NewLink() {
    escape_.Reset();
    attr_ = TTextAttr();
    afterCr_ = crOpen_ = false;
    back_ = 0;
    crSeen_ = false;
    lfSeen_ = 0;
}

TReceiveRenderer::TReceiveRenderer(TTerminalLines& lines, TDisplayMode mode, TTimeStamps stamps)
    : lines_(lines), own_(std::in_place), state_(*own_), options_{mode, stamps},
      hex_(mode == TDisplayMode::Hex) {
    start();
}

TReceiveRenderer::TReceiveRenderer(TTerminalLines& lines, const TReceiveOptions& options,
                                   TReceiveState& state)
    : lines_(lines), state_(state), options_(options), hex_(options.mode == TDisplayMode::Hex) {
    start();
}

void TReceiveRenderer::start() {
    if (!lines_.EndsWithPlaceholder()) line_ = lines_.LastLine();
    line_.reserve(1024);
    TReceiveState& s = state_;
    if (line_.isEmpty()) {
        s.runs_.Clear();
        s.textFrom_ = 0;
        s.crOpen_ = false;
        s.back_ = 0;
    } else if (s.lineLength_ != line_.size()) {
        // Written by another renderer: its runs as the view holds them.
        s.runs_ = lines_.Runs(lines_.Count() - 1).ToRuns();
        const qsizetype tag = line_.indexOf(RemoteTag);
        s.textFrom_ = tag < 0 ? 0 : tag + RemoteTag.size();
        s.crOpen_ = false;
        s.back_ = 0;
    }
    if (hex_ || !options_.ansiColours) s.back_ = 0;
    // A CR that waited in hex for an LF that may follow: without hex or
    // these line ends, its line ends now.
    if (s.crOpen_ && (!hex_ || options_.lineEnds != TLineEnds::Any)) {
        s.crOpen_ = false;
        line_.chop(1);
        endLine();
        s.afterCr_ = true;
    }
    if (options_.lineEnds != TLineEnds::Any) s.afterCr_ = false;
    // What comes now is not coloured by what came before.
    if (!options_.ansiColours) s.attr_ = TTextAttr();
    if (hex_ || !options_.ansiColours) s.runs_.Set(line_.size(), TTextAttr());
    if (s.escape_.Active() && (hex_ || !options_.ansiColours)) showHeld();
}

bool TReceiveRenderer::plain() const {
    return options_.lineEnds == TLineEnds::Cr && (hex_ || !options_.ansiColours);
}

void TReceiveRenderer::Render(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    if (!state_.crSeen_) countLineEnds(bytes);
    if (plain())
        renderPlain(p, end);
    else if (hex_)
        renderHex(p, end);
    else
        renderAscii(p, end);
}

void TReceiveRenderer::EndOfStream() {
    if (state_.escape_.Active()) showHeld();
    state_.afterCr_ = false;
}

void TReceiveRenderer::Finish() {
    if (!line_.isEmpty()) write(true);
}

void TReceiveRenderer::countLineEnds(QByteArrayView bytes) {
    // Only until the first CR: most devices send one at once.
    if (std::memchr(bytes.data(), Cr, size_t(bytes.size())))
        state_.crSeen_ = true;
    else
        state_.lfSeen_ += std::count(bytes.begin(), bytes.end(), char(Lf));
}

void TReceiveRenderer::showHeld() {
    const QByteArray held = state_.escape_.Held().toByteArray();
    state_.escape_.Reset();
    for (const char c : held)
        shownByte(static_cast<unsigned char>(c));
}

// ---- The first design's rules ----

void TReceiveRenderer::renderPlain(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        if (*p == Cr || line_.size() >= ReceivedLineLimit) {
            if (hex_)
                appendHex(line_, *p);
            else if (*p != Cr)
                appendAscii(p, 1); // shown at the end of the full line
            endLine();
            ++p;
            continue;
        }
        p = hex_ ? appendHexRun(p, end) : appendAsciiRun(p, end);
    }
}

// Bytes up to the next CR or until the line is full, in one go.
const unsigned char* TReceiveRenderer::appendAsciiRun(const unsigned char* p,
                                                      const unsigned char* end) {
    qsizetype n = std::min<qsizetype>(end - p, ReceivedLineLimit - line_.size());
    if (const void* cr = std::memchr(p, Cr, size_t(n)))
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

// Bytes up to the next byte that may end the line or until it is full.
const unsigned char* TReceiveRenderer::appendHexRun(const unsigned char* p,
                                                    const unsigned char* end) {
    const unsigned char stop1 = options_.lineEnds == TLineEnds::Lf ? Lf : Cr;
    const unsigned char stop2 = options_.lineEnds == TLineEnds::Cr ? Cr : Lf;
    char buffer[3 * 96];
    char* out = buffer;
    qsizetype size = line_.size();
    while (p < end && *p != stop1 && *p != stop2 && size < ReceivedLineLimit &&
           out < buffer + sizeof buffer) {
        *out++ = HexDigits[*p >> 4];
        *out++ = HexDigits[*p & 15];
        *out++ = ' ';
        size += 3;
        ++p;
    }
    line_.append(buffer, out - buffer);
    return p;
}

// ---- Other line ends, colours ----

void TReceiveRenderer::renderAscii(const unsigned char* p, const unsigned char* end) {
    TReceiveState& s = state_;
    while (p < end) {
        if (s.escape_.Active()) {
            switch (s.escape_.Feed(*p)) {
            case TEscapeParser::Step::Pending:
                ++p;
                break;
            case TEscapeParser::Step::Done:
                sequenceDone();
                ++p;
                break;
            case TEscapeParser::Step::Broken:
                // Shown as received; the byte is taken again.
                for (const char c : s.escape_.Held())
                    shownByte(static_cast<unsigned char>(c));
                break;
            }
            continue;
        }
        const unsigned char b = *p;
        if (b >= 32) {
            p = appendTextRun(p, end);
            continue;
        }
        ++p;
        const bool afterCr = s.afterCr_;
        s.afterCr_ = false;
        switch (b) {
        case Cr:
            if (options_.lineEnds == TLineEnds::Lf) {
                shownByte(b);
            } else {
                endLine();
                s.afterCr_ = options_.lineEnds == TLineEnds::Any;
            }
            break;
        case Lf:
            if (options_.lineEnds == TLineEnds::Cr)
                shownByte(b);
            else if (!afterCr) // else the second half of CR LF
                endLine();
            break;
        case Bs:
            if (options_.ansiColours)
                cursorBack();
            else
                shownByte(b);
            break;
        case Esc:
            if (options_.ansiColours) {
                s.escape_.Start();
                s.afterCr_ = afterCr; // a sequence between CR and LF shows nothing
            } else {
                shownByte(b);
            }
            break;
        default:
            shownByte(b);
            break;
        }
    }
}

// Characters from 32 up, until a control byte or until the line is full;
// at a full line the byte alone, which ends it.
const unsigned char* TReceiveRenderer::appendTextRun(const unsigned char* p,
                                                     const unsigned char* end) {
    state_.afterCr_ = false;
    if (state_.back_ > 0) {
        qsizetype n = 0;
        while (n < end - p && p[n] >= 32)
            ++n;
        return p + overwrite(reinterpret_cast<const char*>(p), n);
    }
    if (line_.size() >= ReceivedLineLimit) {
        shownByte(*p);
        return p + 1;
    }
    const unsigned char* stop = p + std::min<qsizetype>(end - p, ReceivedLineLimit - line_.size());
    const unsigned char* q = p;
    while (q < stop && *q >= 32)
        ++q;
    markAttr();
    line_.append(reinterpret_cast<const char*>(p), q - p);
    return q;
}

// One byte shown as itself (code 7 below 32); at a full line it ends it.
void TReceiveRenderer::shownByte(unsigned char b) {
    state_.afterCr_ = false;
    const bool full = line_.size() >= ReceivedLineLimit;
    if (hex_) {
        appendHex(line_, b);
        if (full) return endLine();
        line_ += ' ';
        return;
    }
    const char shown = char(b < 32 ? 7 : b);
    if (state_.back_ > 0) {
        overwrite(&shown, 1);
        return;
    }
    markAttr();
    line_ += shown;
    if (full) endLine();
}

qsizetype TReceiveRenderer::overwrite(const char* p, qsizetype n) {
    TReceiveState& s = state_;
    n = std::min(n, s.back_);
    const qsizetype at = line_.size() - s.back_;
    std::memcpy(line_.data() + at, p, size_t(n));
    s.runs_.Paint(at, at + n, s.attr_);
    s.back_ -= n;
    attrMarked_ = false; // what follows the written-over text is marked anew
    return n;
}

void TReceiveRenderer::cursorBack() {
    // Not into the stamp: a terminal's cursor stops at the first column.
    if (line_.size() - state_.back_ > state_.textFrom_) ++state_.back_;
}

void TReceiveRenderer::eraseToEnd() {
    const qsizetype at = line_.size() - state_.back_;
    line_.resize(at);
    state_.runs_.Trim(at);
    state_.back_ = 0;
    attrMarked_ = false;
}

void TReceiveRenderer::sequenceDone() {
    const TEscapeParser& e = state_.escape_;
    // Cursor moves, erasing, modes, titles and the like show nothing.
    if (e.SequenceKind() != TEscapeParser::Kind::Csi) return;
    switch (e.Final()) {
    case 'm':
        if (e.PrivateMarker() || e.HasIntermediates()) break;
        ApplySgr(state_.attr_, e.Parameters());
        attrMarked_ = false;
        break;
    case 'K': // erase in line: to its end only; the rest of a line is not ours to blank
        if (e.PrivateMarker() || e.HasIntermediates()) break;
        if (e.Parameters().isEmpty() || e.Parameters() == "0") eraseToEnd();
        break;
    default:
        break;
    }
}

void TReceiveRenderer::markAttr() {
    if (attrMarked_) return;
    state_.runs_.Set(line_.size(), state_.attr_);
    attrMarked_ = true;
}

bool TReceiveRenderer::endsLineHex(unsigned char b) const {
    switch (options_.lineEnds) {
    case TLineEnds::Cr:
        return b == Cr;
    case TLineEnds::Lf:
        return b == Lf;
    case TLineEnds::Any:
        break;
    }
    return b == Cr || b == Lf;
}

void TReceiveRenderer::renderHex(const unsigned char* p, const unsigned char* end) {
    TReceiveState& s = state_;
    while (p < end) {
        const unsigned char b = *p;
        if (s.crOpen_) {
            s.crOpen_ = false;
            if (b == Lf) { // CR LF: one line end
                appendHex(line_, b);
                endLine();
                ++p;
                continue;
            }
            line_.chop(1); // the CR closes its line, as two digits alone
            endLine();
        }
        s.afterCr_ = false;
        const bool full = line_.size() >= ReceivedLineLimit;
        if (full || endsLineHex(b)) {
            if (b == Cr && options_.lineEnds == TLineEnds::Any && !full) {
                line_ += "0D "; // the line ends at the next byte, with it when it is LF
                s.crOpen_ = true;
            } else {
                appendHex(line_, b);
                endLine();
            }
            s.afterCr_ = b == Cr && options_.lineEnds == TLineEnds::Any;
            ++p;
            continue;
        }
        p = appendHexRun(p, end);
    }
}

void TReceiveRenderer::write(bool inProgress) {
    // The first line of an empty view goes unstamped, but one in progress
    // that is a lone blank would pass for the placeholder and be written
    // over: it is stamped.
    if (lines_.EndsWithPlaceholder() || (inProgress && line_ == " ")) {
        const QByteArray prefix = LinePrefix(TLineTag::Remote, options_.stamps);
        line_.prepend(prefix);
        state_.runs_.Shift(prefix.size());
        state_.textFrom_ = prefix.size();
    }
    if (options_.highlights && !hex_ && !options_.highlights->IsEmpty()) {
        TAttrRuns shown = state_.runs_;
        options_.highlights->Apply(line_, state_.textFrom_, shown);
        lines_.SetLastLine(line_, shown);
    } else {
        lines_.SetLastLine(line_, state_.runs_);
    }
    state_.lineLength_ = line_.size();
}

void TReceiveRenderer::endLine() {
    write(false);
    lines_.Add(" ");
    line_.resize(0);
    state_.runs_.Clear();
    state_.textFrom_ = 0;
    state_.lineLength_ = -1;
    state_.crOpen_ = false;
    state_.back_ = 0;
    attrMarked_ = false;
}

void RenderReceived(TTerminalLines& lines, QByteArrayView batch, TDisplayMode mode,
                    TTimeStamps stamps) {
    TReceiveRenderer renderer(lines, mode, stamps);
    renderer.Render(batch);
    renderer.Finish();
}
