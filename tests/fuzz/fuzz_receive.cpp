// The receive renderer on any bytes: batches in either display mode, each
// handed over in slices as a tick takes them, with lines of other writers
// and clears between them, rendered into one TTerminalLines. The view's last
// line is checked after every batch; every received byte and every line
// when the received bytes end (at another writer's line, at Clear, at the
// end of the input).
//
// Input: a control byte, then the batch it announces, again and again.
// Control bit 0: hex mode; bits 1-2: after the batch, nothing, a command line,
// a CR/LF echo line, or Clear; bits 3-7: the batch length (0-15, then steps of 24).

#include "platform/clock.h"
#include "terminal/receive_render.h"
#include "terminal/terminal_lines.h"
#include "tests/fuzz/fuzz_check.h"

#include <QDateTime>
#include <cstdint>
#include <cstring>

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

// Received bytes since the last line of another writer (or since the view
// was empty), with what is needed to follow them into the view.
struct Segment {
    qsizetype first = 0;   // index of its first line
    bool emptyView = true; // its first line may then be unstamped
    QByteArray bytes;
    QByteArray hex; // per byte: 1 when rendered in hex mode
    QList<qsizetype> batchStarts;
};

class Run {
public:
    void batch(QByteArrayView bytes, bool hex) {
        seg_.batchStarts.append(seg_.bytes.size());
        seg_.bytes += bytes;
        seg_.hex += QByteArray(bytes.size(), char(hex));
        // As a tick takes what waits, in slices that render as one batch:
        // cut after every byte that is a multiple of 16.
        TReceiveRenderer renderer(view_, hex ? TDisplayMode::Hex : TDisplayMode::Ascii);
        qsizetype from = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (static_cast<unsigned char>(bytes[i]) % 16 == 0) {
                renderer.Render(bytes.sliced(from, i + 1 - from));
                from = i + 1;
            }
        }
        renderer.Render(bytes.sliced(from));
        renderer.Finish();
        // The view ends with the placeholder or with the received line in progress.
        FUZZ_CHECK(view_.Count() > 0);
        const QByteArray last = view_.LastLine();
        if (bytes.back() == '\r') FUZZ_CHECK_SHOW(view_.EndsWithPlaceholder(), last);
        FUZZ_CHECK_SHOW(view_.EndsWithPlaceholder() || last.startsWith(prefix()) ||
                            (seg_.emptyView && view_.Count() == 1),
                        last);
    }

    // As the main window writes a line of its own (AddTerminalLine).
    void other(const QByteArray& text) {
        checkSegment();
        const qsizetype at = view_.EndsWithPlaceholder() ? view_.Count() - 1 : view_.Count();
        if (view_.EndsWithPlaceholder())
            view_.SetLastLine(text);
        else
            view_.Add(text);
        view_.Add(" ");
        QList<QByteArray> expected = text.split('\n');
        for (QByteArray& line : expected)
            if (line.endsWith('\r')) line.chop(1);
        FUZZ_CHECK(view_.Count() == at + expected.size() + 1);
        for (qsizetype i = 0; i < expected.size(); ++i)
            FUZZ_CHECK_SHOW(view_.Strings(at + i) == expected[i], view_.Strings(at + i));
        FUZZ_CHECK(view_.EndsWithPlaceholder());
        for (qsizetype i = frozen_.size(); i < view_.Count() - 1; ++i)
            frozen_.append(view_.Strings(i));
        seg_ = Segment();
        seg_.first = view_.Count() - 1;
        seg_.emptyView = false;
    }

    void clear() {
        finish();
        view_.Clear();
        FUZZ_CHECK(view_.Count() == 0);
        frozen_.clear();
        seg_ = Segment();
    }

    // Every received byte is shown once, and nothing that later writes did
    // has changed a finished line.
    void finish() const {
        checkSegment();
        for (qsizetype i = 0; i < frozen_.size(); ++i)
            FUZZ_CHECK_SHOW(view_.Strings(i) == frozen_[i], view_.Strings(i));
    }

private:
    void checkSegment() const {
        const QByteArray stamped = walk(false);
        if (stamped.isEmpty()) return;
        const QByteArray unstamped = seg_.emptyView ? walk(true) : stamped;
        if (unstamped.isEmpty()) return;
        std::fprintf(stderr, "view:\n");
        for (qsizetype i = 0; i < view_.Count(); ++i)
            std::fprintf(stderr, "%4lld %s\n", qlonglong(i),
                         view_.Strings(i).toPercentEncoding(" []=>'#$").constData());
        std::fprintf(stderr, "segment from line %lld: %s\n", qlonglong(seg_.first),
                     seg_.bytes.toHex(' ').constData());
        FuzzBroken("every received byte is shown once", __FILE__, __LINE__,
                   stamped + " / " + unstamped);
    }

    // Follows every byte of the segment into the view's lines, by the rules
    // of the receive tick. The view must end with the placeholder or with
    // the line in progress. Says what is wrong, or nothing.
    QByteArray walk(bool firstUnstamped) const {
        const qsizetype count = view_.Count();
        qsizetype i = seg_.first;
        QByteArray p;           // the payload of line i, after its stamp
        bool unstamped = false; // line i has no stamp
        qsizetype j = 0;        // the bytes up to here are shown in p[0, j)
        bool ended = true;      // line i is complete
        bool fresh = true;      // no line of this segment begun yet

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

        qsizetype length = 0; // of the line in progress as the tick counts it
        qsizetype batch = 0;
        for (qsizetype k = 0; k < seg_.bytes.size(); ++k) {
            if (batch < seg_.batchStarts.size() && seg_.batchStarts[batch] == k) {
                ++batch;
                // A line continued from the last tick counts its stamp.
                length = ended ? 0 : (unstamped ? 0 : prefix().size()) + j;
            }
            if (ended) {
                if (QByteArray e = nextLine(); !e.isEmpty()) return e;
                length = 0;
            }
            const auto b = static_cast<unsigned char>(seg_.bytes[k]);
            const bool hex = seg_.hex[k];
            const bool ends = b == '\r' || length >= ReceivedLineLimit;
            char shown[3];
            qsizetype n = 0;
            if (hex) {
                shown[n++] = Digits[b >> 4];
                shown[n++] = Digits[b & 15];
                if (!ends) shown[n++] = ' ';
            } else if (b != '\r') {
                shown[n++] = char(b < 32 ? 7 : b);
            }
            if (p.size() - j < n || std::memcmp(p.constData() + j, shown, size_t(n)) != 0)
                return "byte " + QByteArray::number(k) + " is not shown in: " + p;
            j += n;
            length += n;
            if (ends) {
                if (j != p.size()) return "a line goes on after its end: " + p;
                if (p.size() > MaxEnded) return "a line too long: " + p;
                ended = true;
            }
        }

        if (seg_.bytes.isEmpty()) {
            if (seg_.emptyView) return count == 0 ? QByteArray() : "lines without bytes";
            return count == seg_.first + 1 && view_.EndsWithPlaceholder() ? QByteArray()
                                                                          : "no placeholder";
        }
        if (ended) {
            if (i != count - 2 || !view_.EndsWithPlaceholder())
                return "a complete line without the placeholder after it";
            return QByteArray();
        }
        if (i != count - 1) return "lines after the line in progress";
        if (j != p.size()) return "more in the line in progress: " + p;
        if (p.size() > MaxInProgress) return "the line in progress is too long: " + p;
        return QByteArray();
    }

    TTerminalLines view_;
    QList<QByteArray> frozen_; // lines that no later write may change
    Segment seg_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetClockForTesting([] { return Moment; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run run;
    int others = 0;
    size_t p = 0;
    while (p < size) {
        const uint8_t control = data[p++];
        const int code = control >> 3;
        const size_t length = std::min<size_t>(size - p, code < 16 ? code : (code - 15) * 24);
        if (length) run.batch(QByteArrayView(data + p, qsizetype(length)), control & 1);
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
    run.finish();
    return 0;
}
