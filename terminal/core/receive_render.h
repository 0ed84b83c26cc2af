#pragma once
// Received bytes into terminal lines: the rules of the receive tick.
//
// The line in progress is the view's last line (unless that is the
// placeholder " "). CR ends a line, and so does any byte that arrives when
// the line already holds 256 characters or more. A line is stamped
// "[<time>] REMOTE >" when its first part is written over the placeholder;
// the first line of an empty view is not, unless it would be left in
// progress as a lone blank, which would pass for the placeholder.
// ASCII shows bytes below 32 as code 7 and hides CR; hex shows every byte as
// two digits and a blank, the ending byte as two digits alone.
//
// Two choices change this, each off by default:
// - Line ends (TLineEnds). LF: LF ends a line and CR is an ordinary byte.
//   Any: CR and LF each end a line, and an LF right after a CR is part of
//   that CR's line end, also when it comes a tick later. ASCII hides the
//   byte (or pair) that ends a line. In hex the ending byte closes its line
//   as two digits; with Any a CR's line closes at the LF after it ("0D 0A"),
//   or, when another byte follows, at the CR.
// - ANSI colours. Escape sequences (escape_parser.h) show nothing; SGR ones
//   colour the text that follows (sgr.h), kept as runs of the line. A
//   sequence split across ticks is held until it is complete; a broken or
//   over-long one is shown as the bytes it held, as without colours. Hex
//   mode shows every byte, sequences included. The line in progress then
//   has a cursor, as a terminal's has: BS moves it back one character (not
//   into the stamp), what comes next is written over the characters from
//   there on, and erasing to the end of the line (ESC [ K, ESC [ 0 K)
//   cuts the line at it; so a shell's echo of line editing ("\b \b")
//   shows the line as typed.
// Highlight rules colour the received lines in ASCII as they are written.

#include "terminal/core/escape_parser.h"
#include "terminal/core/line_prefix.h"
#include "terminal/core/text_attr.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

class THighlighter;
class TTerminalLines;

enum class TDisplayMode { Ascii, Hex };
enum class TLineEnds { Cr, Lf, Any };

struct TReceiveOptions {
    TDisplayMode mode = TDisplayMode::Ascii;
    TTimeStamps stamps = TTimeStamps::Seconds;
    TLineEnds lineEnds = TLineEnds::Cr;
    bool ansiColours = false;
    const THighlighter* highlights = nullptr; // none: no rules
};

// What one tick leaves to the next besides the view's last line: an escape
// sequence not yet complete, the colours in force, a CR whose LF may still
// come, the runs of the line in progress, and what the data has shown of
// its line ends. One per stream of received bytes.
class TReceiveState {
public:
    // Received LF bytes but never a CR since the link opened: lines that
    // end with LF alone.
    bool LooksLfOnly() const { return !crSeen_ && lfSeen_ >= 2; }
    // A sequence is held, not yet shown.
    bool HoldsEscape() const { return escape_.Active(); }
    // A new link: the colours go back to the default and line ends and
    // what was seen of them start afresh. What is held must have been shown
    // first (TReceiveRenderer::EndOfStream).
    void NewLink();

private:
    friend class TReceiveRenderer;

    TEscapeParser escape_;
    TTextAttr attr_;
    bool afterCr_ = false; // the last byte was a CR that ended a line (Any)
    bool crOpen_ = false;  // hex, Any: the line in progress ends with a CR's "0D "
    // The line in progress: its runs as received, and where its received
    // text begins; they belong to a last line of lineLength_ characters.
    TAttrRuns runs_;
    qsizetype lineLength_ = -1;
    qsizetype textFrom_ = 0;
    bool crSeen_ = false;
    qsizetype lfSeen_ = 0;
    // Colours on: how many characters the cursor stands before the end of
    // the line in progress (0: at its end).
    qsizetype back_ = 0;
};

// Renders the bytes of one tick, handed over in any number of pieces, as one
// batch: the line in progress stays here until Finish writes it, so where
// the pieces meet changes nothing. Nothing else may write the lines before
// Finish. Does not suspend redrawing or scroll.
class TReceiveRenderer {
public:
    TReceiveRenderer(TTerminalLines& lines, const TReceiveOptions& options, TReceiveState& state);
    // The first design's rules alone (line ends CR, no colours), with a
    // state of its own.
    TReceiveRenderer(TTerminalLines& lines, TDisplayMode mode,
                     TTimeStamps stamps = TTimeStamps::Seconds);
    void Render(QByteArrayView bytes);
    // The stream ends here (the link closed or changed): a sequence still
    // held is shown as the bytes it held. Before Finish.
    void EndOfStream();
    void Finish();

private:
    void start();
    bool plain() const;
    void countLineEnds(QByteArrayView bytes);
    void showHeld();
    // The first design's rules, as fast as they were.
    void renderPlain(const unsigned char* p, const unsigned char* end);
    const unsigned char* appendAsciiRun(const unsigned char* p, const unsigned char* end);
    void appendAscii(const unsigned char* p, qsizetype n);
    const unsigned char* appendHexRun(const unsigned char* p, const unsigned char* end);
    // With other line ends or colours.
    void renderAscii(const unsigned char* p, const unsigned char* end);
    void renderHex(const unsigned char* p, const unsigned char* end);
    const unsigned char* appendTextRun(const unsigned char* p, const unsigned char* end);
    void shownByte(unsigned char b);
    // Colours on, the cursor moved back: n characters written over those
    // at the cursor, at most as many as stand after it. Returns how many.
    qsizetype overwrite(const char* p, qsizetype n);
    void cursorBack();
    void eraseToEnd();
    void sequenceDone();
    void markAttr();
    bool endsLineHex(unsigned char b) const;
    void write(bool inProgress);
    void endLine();

    TTerminalLines& lines_;
    std::optional<TReceiveState> own_;
    TReceiveState& state_;
    const TReceiveOptions options_;
    const bool hex_;
    QByteArray line_;
    bool attrMarked_ = false; // the runs say what the next character looks like
};

// Renders one batch into the lines. Does not suspend redrawing or scroll.
void RenderReceived(TTerminalLines& lines, QByteArrayView batch, TDisplayMode mode,
                    TTimeStamps stamps = TTimeStamps::Seconds);

// Characters at which a received line is full.
constexpr qsizetype ReceivedLineLimit = 256;
