// The receive renderer on any bytes: batches in either display mode, with
// any line ends and with ANSI colours on or off, each handed over in slices
// as a tick takes them, with lines of other writers and clears between
// them, rendered into one TTerminalLines. The view's last line is checked
// after every batch; every received byte and every line when the received
// bytes end (at another writer's line, at Clear, at the end of the input).
// A second view takes the same bytes one at a time and must end up the
// same, colours included. Once a batch with colours brings a BS, the line
// in progress has a cursor that writes over what it showed: from then on
// the run checks the two views against each other and the lines' runs,
// not every byte against a line.
//
// Input: an options byte (line ends CR, LF, Any, each without and with
// colours: its value modulo 6), then a control byte and the batch it
// announces, again and again. Control bit 0: hex mode; bits 1-2: after the
// batch, nothing, a command line, a CR/LF echo line, or Clear; bits 3-7:
// the batch length (0-15, then steps of 24). An empty batch moves the
// options on to the next of the six.

#include "platform/base/clock.h"
#include "terminal/core/escape_parser.h"
#include "terminal/core/receive_render.h"
#include "terminal/core/terminal_lines.h"
#include "tests/fuzz/fuzz_check.h"

#include <QDateTime>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const QDateTime Moment(QDate(2024, 12, 14), QTime(14, 3, 27));

const QByteArray& stamp() {
    static const QByteArray s = TimeToStr(Moment.time());
    return s;
}

const QByteArray& prefix() {
    static const QByteArray p = "[" + stamp() + "] REMOTE >";
    return p;
}

// A line holds less than the limit before each byte that does not end it;
// a hex byte takes three characters, the ending one two more.
constexpr qsizetype MaxInProgress = ReceivedLineLimit + 2;
constexpr qsizetype MaxEnded = ReceivedLineLimit + 4;

const char Digits[] = "0123456789ABCDEF";
constexpr unsigned char Cr = '\r', Lf = '\n', Esc = 0x1B;

struct Options {
    TLineEnds ends = TLineEnds::Cr;
    bool colours = false;
};

struct Batch {
    qsizetype start; // of its bytes among all received ones
    bool hex;
    Options options;
};

// A byte the view shows, at the received byte where it shows (a sequence
// held back shows when it breaks). Held bytes never end a line.
struct Shown {
    qsizetype at;
    unsigned char b;
    bool held;
};

// Whether `s` (beginning with ESC) is a whole sequence, the start of one,
// or neither; as ECMA-48 writes them, told apart here without the parser.
enum class Form { Whole, Start, Neither };

bool in(unsigned char c, int low, int high) {
    return c >= low && c <= high;
}

Form formOf(const QByteArray& s) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.constData());
    const qsizetype n = s.size();
    if (n == 1) return Form::Start;
    const unsigned char kind = b[1];
    if (kind == '[') {
        qsizetype i = 2;
        while (i < n && in(b[i], 0x30, 0x3F))
            ++i;
        while (i < n && in(b[i], 0x20, 0x2F))
            ++i;
        if (i == n) return Form::Start;
        return i == n - 1 && in(b[i], 0x40, 0x7E) ? Form::Whole : Form::Neither;
    }
    if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
        for (qsizetype i = 2; i < n; ++i) {
            if (b[i] == 0x07 && kind == ']') return i == n - 1 ? Form::Whole : Form::Neither;
            if (b[i] == Esc) {
                if (i == n - 1) return Form::Start;
                return i == n - 2 && b[i + 1] == '\\' ? Form::Whole : Form::Neither;
            }
            if (b[i] < 0x20) return Form::Neither;
        }
        return Form::Start;
    }
    qsizetype i = 1;
    while (i < n && in(b[i], 0x20, 0x2F))
        ++i;
    if (i == n) return Form::Start;
    return i == n - 1 && in(b[i], 0x30, 0x7E) ? Form::Whole : Form::Neither;
}

// What the view shows of the received bytes, in order: with colours,
// complete sequences show nothing, and a sequence that breaks shows the
// bytes it held when it breaks (at a byte that does not fit, past 64
// bytes, at a batch without colours or in hex, or when the stream ends).
std::vector<Shown> shownBytes(const QByteArray& all, const std::vector<Batch>& batches, bool end) {
    std::vector<Shown> out;
    QByteArray held;
    size_t batch = 0;
    bool colours = false;
    auto flush = [&](qsizetype at) {
        for (const char c : held)
            out.push_back({at, static_cast<unsigned char>(c), true});
        held.clear();
    };
    for (qsizetype k = 0; k < all.size(); ++k) {
        if (batch < batches.size() && batches[batch].start == k) {
            const Batch& bt = batches[batch++];
            colours = bt.options.colours && !bt.hex;
            if (!colours) flush(k);
        }
        const auto b = static_cast<unsigned char>(all[k]);
        if (!colours) {
            out.push_back({k, b, false});
            continue;
        }
        for (bool again = true; again;) {
            again = false;
            if (held.isEmpty()) {
                if (b == Esc)
                    held += char(b);
                else
                    out.push_back({k, b, false});
                break;
            }
            QByteArray next = held + char(b);
            const bool stringEsc = held.size() >= 2 && held.back() == char(Esc) &&
                                   formOf(held) == Form::Start &&
                                   QByteArray("]PX^_").contains(held[1]);
            if (stringEsc && b != '\\') { // the ESC begins the next sequence
                held.chop(1);
                flush(k);
                held += char(Esc);
                again = true;
                continue;
            }
            const Form f = next.size() > TEscapeParser::MaxLength ? Form::Neither : formOf(next);
            if (f == Form::Whole)
                held.clear();
            else if (f == Form::Start)
                held = next;
            else {
                flush(k);
                again = true; // the byte again, outside any sequence
            }
        }
    }
    if (end) flush(all.size());
    return out;
}

// Received bytes since the last line of another writer (or since the view
// was empty), with what is needed to follow them into the view.
struct Segment {
    qsizetype first = 0;   // index of its first line
    bool emptyView = true; // its first line may then be unstamped
    qsizetype from = 0;    // its first received byte
    size_t firstBatch = 0;
    bool afterCr = false; // the last byte before it was a CR that ended a line (Any)
};

class Run {
public:
    explicit Run(int options) : option_(options % 6) {}

    void batch(QByteArrayView bytes, bool hex) {
        batches_.push_back({all_.size(), hex, options()});
        all_ += bytes;
        if (options().colours && !hex && bytes.contains('\b')) editing_ = true;
        const TReceiveOptions o{hex ? TDisplayMode::Hex : TDisplayMode::Ascii, TTimeStamps::Seconds,
                                options().ends, options().colours};
        // As a tick takes what waits, in slices that render as one batch:
        // cut after every byte that is a multiple of 16.
        {
            TReceiveRenderer renderer(view_, o, state_);
            qsizetype from = 0;
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                if (static_cast<unsigned char>(bytes[i]) % 16 == 0) {
                    renderer.Render(bytes.sliced(from, i + 1 - from));
                    from = i + 1;
                }
            }
            renderer.Render(bytes.sliced(from));
            renderer.Finish();
        }
        {
            TReceiveRenderer renderer(byByte_, o, byByteState_);
            for (qsizetype i = 0; i < bytes.size(); ++i)
                renderer.Render(bytes.sliced(i, 1));
            renderer.Finish();
        }
        // The view ends with the placeholder or with the received line in
        // progress; an empty view may have got nothing to show (sequences,
        // the LF of a CR LF).
        FUZZ_CHECK(view_.Count() > 0 || seg_.emptyView);
        if (view_.Count() == 0) return sameAsByByte();
        const QByteArray last = view_.LastLine();
        const auto back = static_cast<unsigned char>(bytes.back());
        const bool ended = options().ends == TLineEnds::Cr   ? back == Cr
                           : options().ends == TLineEnds::Lf ? back == Lf
                                                             : back == Lf || (back == Cr && !hex);
        if (ended) FUZZ_CHECK_SHOW(view_.EndsWithPlaceholder(), last);
        FUZZ_CHECK_SHOW(view_.EndsWithPlaceholder() || last.startsWith(prefix()) ||
                            (seg_.emptyView && view_.Count() == 1),
                        last);
        sameAsByByte();
    }

    // An empty batch: the user picks other line ends or colours.
    void nextOptions() { option_ = (option_ + 1) % 6; }

    // As the main window writes a line of its own (AddTerminalLine).
    void other(const QByteArray& text) {
        checkSegment(false);
        const qsizetype at = view_.EndsWithPlaceholder() ? view_.Count() - 1 : view_.Count();
        for (TTerminalLines* v : {&view_, &byByte_}) {
            if (v->EndsWithPlaceholder())
                v->SetLastLine(text);
            else
                v->Add(text);
            v->Add(" ");
        }
        QList<QByteArray> expected = text.split('\n');
        for (QByteArray& line : expected)
            if (line.endsWith('\r')) line.chop(1);
        FUZZ_CHECK(view_.Count() == at + expected.size() + 1);
        for (qsizetype i = 0; i < expected.size(); ++i)
            FUZZ_CHECK_SHOW(view_.Strings(at + i) == expected[i], view_.Strings(at + i));
        FUZZ_CHECK(view_.EndsWithPlaceholder());
        for (qsizetype i = frozen_.size(); i < view_.Count() - 1; ++i)
            frozen_.append(view_.Strings(i));
        newSegment(view_.Count() - 1, false);
    }

    void clear() {
        finish(false);
        view_.Clear();
        byByte_.Clear();
        FUZZ_CHECK(view_.Count() == 0);
        frozen_.clear();
        newSegment(0, true);
    }

    // Every received byte is shown once, and nothing that later writes did
    // has changed a finished line. At the end of the stream a sequence
    // still held back is shown as its bytes.
    void finish(bool end) {
        if (end && !batches_.empty()) { // as the last tick had it
            const Batch& last = batches_.back();
            const TReceiveOptions o{last.hex ? TDisplayMode::Hex : TDisplayMode::Ascii,
                                    TTimeStamps::Seconds, last.options.ends, last.options.colours};
            for (auto [v, s] : {std::pair{&view_, &state_}, std::pair{&byByte_, &byByteState_}}) {
                TReceiveRenderer renderer(*v, o, *s);
                renderer.EndOfStream();
                renderer.Finish();
            }
            FUZZ_CHECK(!state_.HoldsEscape());
            sameAsByByte();
        }
        checkSegment(end);
        for (qsizetype i = 0; i < frozen_.size(); ++i)
            FUZZ_CHECK_SHOW(view_.Strings(i) == frozen_[i], view_.Strings(i));
    }

private:
    Options options() const { return {TLineEnds(option_ % 3), option_ >= 3}; }

    void newSegment(qsizetype first, bool emptyView) {
        const bool afterCr = afterCr_;
        seg_ = Segment();
        seg_.first = first;
        seg_.emptyView = emptyView;
        seg_.from = all_.size();
        seg_.firstBatch = batches_.size();
        seg_.afterCr = afterCr;
    }

    // Both views hold the same text and the same runs, and every line's
    // runs are in order, inside it, each unlike the one before.
    void sameAsByByte() const {
        FUZZ_CHECK_SHOW(view_.Text() == byByte_.Text(), view_.Text() + " / " + byByte_.Text());
        for (qsizetype i = 0; i < view_.Count(); ++i) {
            const TAttrRuns a = view_.Runs(i).ToRuns(), b = byByte_.Runs(i).ToRuns();
            FUZZ_CHECK_SHOW(a.Runs() == b.Runs(), view_.Strings(i));
            const TLineRuns stored = view_.Runs(i);
            for (qsizetype r = 0; r < stored.size(); ++r) {
                FUZZ_CHECK(stored[r].column < uint64_t(view_.Length(i)));
                if (r) FUZZ_CHECK(stored[r].column > stored[r - 1].column);
                if (r) FUZZ_CHECK(!(stored[r].attr == stored[r - 1].attr));
            }
        }
    }

    void checkSegment(bool end) {
        if (editing_) return; // BS and erasing write over what was shown
        const std::vector<Shown> all = shownBytes(all_, batches_, end);
        std::vector<Shown> shown;
        for (const Shown& s : all)
            if (s.at >= seg_.from) shown.push_back(s);
        bool afterCr = false;
        const QByteArray stamped = walk(shown, false, afterCr);
        if (stamped.isEmpty()) {
            afterCr_ = afterCr;
            return;
        }
        const QByteArray unstamped = seg_.emptyView ? walk(shown, true, afterCr) : stamped;
        if (unstamped.isEmpty()) {
            afterCr_ = afterCr;
            return;
        }
        std::fprintf(stderr, "view:\n");
        for (qsizetype i = 0; i < view_.Count(); ++i)
            std::fprintf(stderr, "%4lld %s\n", qlonglong(i),
                         view_.Strings(i).toPercentEncoding(" []=>'#$").constData());
        std::fprintf(stderr, "segment from line %lld: %s\n", qlonglong(seg_.first),
                     all_.mid(seg_.from).toHex(' ').constData());
        FuzzBroken("every received byte is shown once", __FILE__, __LINE__,
                   stamped + " / " + unstamped);
    }

    // Follows every shown byte of the segment into the view's lines, by
    // the rules of the receive tick. The view must end with the
    // placeholder or with the line in progress. Says what is wrong, or
    // nothing; afterCr: whether the segment ended just after a CR's line end.
    QByteArray walk(const std::vector<Shown>& shown, bool firstUnstamped, bool& afterCr) const {
        const qsizetype count = view_.Count();
        qsizetype i = seg_.first;
        QByteArray p;           // the payload of line i, after its stamp
        bool unstamped = false; // line i has no stamp
        qsizetype j = 0;        // the bytes up to here are shown in p[0, j)
        bool ended = true;      // line i is complete
        bool fresh = true;      // no line of this segment begun yet
        bool crOpen = false;    // hex, Any: p[0, j) ends with a CR's "0D", its blank to come
        afterCr = seg_.afterCr;

        auto nextLine = [&]() -> QByteArray {
            if (!fresh) ++i;
            fresh = false;
            if (i >= count) return "a line is missing";
            const QByteArray line = view_.Strings(i);
            unstamped = firstUnstamped && i == seg_.first;
            if (!unstamped && !line.startsWith(prefix()))
                return "a line without its stamp: " + line;
            p = unstamped ? line : line.mid(prefix().size());
            j = 0;
            ended = false;
            return QByteArray();
        };
        auto expect = [&](const char* text, qsizetype n) -> bool {
            if (p.size() - j < n || std::memcmp(p.constData() + j, text, size_t(n)) != 0)
                return false;
            j += n;
            return true;
        };
        auto endHere = [&]() -> QByteArray {
            if (j != p.size()) return "a line goes on after its end: " + p;
            if (p.size() > MaxEnded) return "a line too long: " + p;
            ended = true;
            return QByteArray();
        };

        qsizetype length = 0; // of the line in progress as the tick counts it
        size_t batch = seg_.firstBatch;
        bool hex = false;
        Options options;
        // Each tick's renderer begins at its batch's first byte, whatever it shows.
        auto ticksUpTo = [&](qsizetype at) -> QByteArray {
            while (batch < batches_.size() && batches_[batch].start <= at) {
                hex = batches_[batch].hex;
                options = batches_[batch].options;
                ++batch;
                // A line continued from the last tick counts its stamp.
                length = ended ? 0 : (unstamped ? 0 : prefix().size()) + j + (crOpen ? 1 : 0);
                if (crOpen && (!hex || options.ends != TLineEnds::Any)) {
                    crOpen = false;
                    if (QByteArray err = endHere(); !err.isEmpty()) return err;
                    afterCr = true;
                }
                if (options.ends != TLineEnds::Any) afterCr = false;
            }
            return QByteArray();
        };
        for (size_t e = 0; e < shown.size(); ++e) {
            const Shown& s = shown[e];
            if (QByteArray err = ticksUpTo(s.at); !err.isEmpty()) return err;
            const unsigned char b = s.b;
            if (crOpen) { // a CR's line, waiting for an LF
                crOpen = false;
                if (!hex || b != Lf) {
                    if (QByteArray err = endHere(); !err.isEmpty()) return err;
                } else {
                    if (!expect(" 0A", 3)) return "CR LF is not shown: " + p;
                    if (QByteArray err = endHere(); !err.isEmpty()) return err;
                    continue;
                }
            }
            const TLineEnds ends = options.ends;
            bool endsLine = !s.held && (ends == TLineEnds::Cr   ? b == Cr
                                        : ends == TLineEnds::Lf ? b == Lf
                                                                : b == Cr || b == Lf);
            if (!hex && endsLine && ends == TLineEnds::Any && b == Lf && afterCr) {
                afterCr = false; // the second half of CR LF
                continue;
            }
            afterCr = false;
            if (ended) {
                if (QByteArray e = nextLine(); !e.isEmpty()) return e;
                length = 0;
            }
            const bool full = length >= ReceivedLineLimit;
            const bool closes = endsLine || full;
            if (hex && endsLine && ends == TLineEnds::Any && b == Cr && !full) {
                if (!expect("0D", 2))
                    return "byte " + QByteArray::number(s.at) + " (CR) not shown in: " + p;
                length += 3;
                crOpen = true;
                afterCr = true;
                continue;
            }
            char text[3];
            qsizetype n = 0;
            if (hex) {
                text[n++] = Digits[b >> 4];
                text[n++] = Digits[b & 15];
                if (!closes) text[n++] = ' ';
            } else if (!endsLine) {
                text[n++] = char(b < 32 ? 7 : b);
            }
            if (!expect(text, n))
                return "byte " + QByteArray::number(s.at) + " is not shown in: " + p;
            length += n;
            if (closes) {
                if (QByteArray err = endHere(); !err.isEmpty()) return err;
                afterCr = endsLine && b == Cr && ends == TLineEnds::Any;
            }
        }

        if (QByteArray err = ticksUpTo(all_.size()); !err.isEmpty()) return err;
        if (ended) {
            if (fresh) { // nothing shown: the view is as the segment found it
                if (seg_.emptyView) return count == 0 ? QByteArray() : "lines without bytes";
                return count == seg_.first + 1 && view_.EndsWithPlaceholder() ? QByteArray()
                                                                              : "no placeholder";
            }
            if (i != count - 2 || !view_.EndsWithPlaceholder())
                return "a complete line without the placeholder after it";
            return QByteArray();
        }
        if (crOpen && !expect(" ", 1)) return "a CR waiting for its LF lacks its blank: " + p;
        if (i != count - 1) return "lines after the line in progress";
        if (j != p.size()) return "more in the line in progress: " + p;
        if (p.size() > MaxInProgress) return "the line in progress is too long: " + p;
        return QByteArray();
    }

    int option_;
    TTerminalLines view_, byByte_;
    TReceiveState state_, byByteState_;
    QByteArray all_; // every byte received
    std::vector<Batch> batches_;
    QList<QByteArray> frozen_; // lines that no later write may change
    Segment seg_;
    bool afterCr_ = false;
    bool editing_ = false;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetClockForTesting([] { return Moment; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Run run(data[0]);
    int others = 0;
    size_t p = 1;
    while (p < size) {
        const uint8_t control = data[p++];
        const int code = control >> 3;
        const size_t length = std::min<size_t>(size - p, code < 16 ? code : (code - 15) * 24);
        if (length)
            run.batch(QByteArrayView(data + p, qsizetype(length)), control & 1);
        else
            run.nextOptions();
        p += length;
        switch ((control >> 1) & 3) {
        case 1:
            run.other("[" + stamp() + "] COMMAND>#" + QByteArray::number(++others));
            break;
        case 2:
            run.other("[" + stamp() + " ] LOCAL  >#" + QByteArray::number(++others) + "\r\n");
            break;
        case 3:
            run.clear();
            break;
        }
    }
    run.finish(true);
    return 0;
}
