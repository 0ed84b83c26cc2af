/*
 * Stores lines of text and their attribute runs in large memory blocks, with one small Ref per
 * line telling where its bytes lie. New and replaced text goes through write, which splits it at
 * CR LF, has store append each piece to the last block, and then reports the change, at once or
 * when the outermost update ends. Readers get views straight into the blocks, so a view must not
 * be kept across a Clear or a rewrite of its line.
 */
#include "terminal/core/terminal_lines.h"

#include "platform/base/memory_reserve.h"
#include "platform/files/text_files.h"

#include <cstring>
#include <new>

namespace {

// 2 MiB. A line that needs more gets a block of exactly its own size.
constexpr uint32_t BlockSize = 2u << 20;

// Where the next CR LF pair begins at or after from; -1 when none does.
qsizetype findCrLf(QByteArrayView text, qsizetype from) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin + from; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p)));
        if (!p || p + 1 == end) return -1;
        if (p[1] == '\n') return p - begin;
    }
    return -1;
}

// The runs of the text's part [from, to), its columns counted from `from`.
std::vector<TAttrRun> piece(const TAttrRuns& runs, qsizetype from, qsizetype to) {
    if (runs.IsEmpty()) return {};
    TAttrRuns out;
    TTextAttr atFrom;
    for (const TAttrRun& r : runs.Runs()) {
        if (r.column > uint64_t(from)) break;
        atFrom = r.attr;
    }
    out.Set(0, atFrom);
    for (const TAttrRun& r : runs.Runs())
        if (r.column > uint64_t(from) && r.column < uint64_t(to)) out.Set(r.column - from, r.attr);
    return out.Runs();
}

// Copied bytewise because the runs follow the text directly and may start at an unaligned address.
void put32(char*& p, uint32_t v) {
    std::memcpy(p, &v, 4);
    p += 4;
}

uint32_t get32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

// Reads the 13 bytes store writes for a run: column, foreground and background of four bytes each,
// then the flags. Both must change together.
TAttrRun TLineRuns::operator[](qsizetype i) const {
    const char* p = data_ + i * TLineRuns::StoredSize;
    TAttrRun r;
    r.column = get32(p);
    r.attr.fg = get32(p + 4);
    r.attr.bg = get32(p + 8);
    r.attr.flags = uint8_t(p[12]);
    return r;
}

TAttrRuns TLineRuns::ToRuns() const {
    TAttrRuns runs;
    for (qsizetype i = 0; i < count_; ++i) {
        const TAttrRun r = (*this)[i];
        runs.Set(r.column, r.attr);
    }
    return runs;
}

TTerminalLines::TTerminalLines(QObject* parent) : QObject(parent) {}

TTerminalLines::~TTerminalLines() = default;

QByteArrayView TTerminalLines::View(qsizetype index) const {
    const Ref& r = refs_[size_t(index)];
    if (r.length == 0) return QByteArrayView("", 0);
    return QByteArrayView(blocks_[r.block & ~RunsFlag].memory.data() + r.offset, r.length);
}

// The flag in the block number tells whether a run count and the runs follow the text; without it
// there is nothing there to read.
TLineRuns TTerminalLines::Runs(qsizetype index) const {
    const Ref& r = refs_[size_t(index)];
    if (!(r.block & RunsFlag)) return {};
    const char* p = blocks_[r.block & ~RunsFlag].memory.data() + r.offset + r.length;
    return TLineRuns(p + 4, get32(p));
}

qsizetype TTerminalLines::storedSize(const Ref& ref) const {
    if (!(ref.block & RunsFlag)) return ref.length;
    const char* p = blocks_[ref.block & ~RunsFlag].memory.data() + ref.offset + ref.length;
    return ref.length + 4 + get32(p) * TLineRuns::StoredSize;
}

TTerminalLines::Ref TTerminalLines::store(QByteArrayView text, const std::vector<TAttrRun>& runs) {
    const auto length = uint32_t(text.size());
    const auto size =
        uint32_t(length + (runs.empty() ? 0 : 4 + runs.size() * TLineRuns::StoredSize));
    // A line never spans two blocks. What is left of the old block stays unused, as only the last
    // one is filled.
    if (blocks_.empty() || blocks_.back().memory.size() - blocks_.back().used < size) {
        const uint32_t blockSize = std::max(BlockSize, size);
        // The limit counts whole blocks, not the bytes used in them; zero or less means no limit.
        // Throwing here leaves the store as it was.
        if (storeLimit_ > 0 && stored_ + blockSize > storeLimit_) throw std::bad_alloc();
        // Once memory has run out, the room kept for saving what is shown
        // stays free: the lines grow only when it can be kept again.
        if (!MayGrowStore()) throw std::bad_alloc();
        blocks_.push_back(Block{TMemoryBlock(blockSize), 0});
        stored_ += blockSize;
    }
    Block& block = blocks_.back();
    Ref ref{uint32_t(blocks_.size() - 1), block.used, length};
    char* at = block.memory.data() + block.used;
    // memmove: the text may be the line just released, which this space held.
    if (length) std::memmove(at, text.data(), length);
    if (!runs.empty()) {
        ref.block |= RunsFlag;
        char* p = at + length;
        put32(p, uint32_t(runs.size()));
        for (const TAttrRun& r : runs) {
            put32(p, r.column);
            put32(p, r.attr.fg);
            put32(p, r.attr.bg);
            *p++ = char(r.attr.flags);
        }
    }
    block.used += size;
    return ref;
}

// Only the piece stored last can give its space back, which lets a last line that is rewritten
// again and again reuse the same bytes. Space of other replaced lines stays taken until Clear.
void TTerminalLines::release(const Ref& ref) {
    const uint32_t index = ref.block & ~RunsFlag;
    Block& block = blocks_[index];
    if (index + 1 == blocks_.size() && ref.offset + storedSize(ref) == block.used)
        block.used = ref.offset;
}

void TTerminalLines::write(qsizetype index, QByteArrayView text, bool insert,
                           const TAttrRuns& runs) {
    // Split at CR LF pairs: the first piece goes to `index`, the rest after it.
    qsizetype start = 0;
    qsizetype line = index;
    bool first = true;
    while (true) {
        const qsizetype end = findCrLf(text, start);
        const bool split = end >= 0;
        const qsizetype to = split ? end : text.size();
        const QByteArrayView part = text.sliced(start, to - start);
        const std::vector<TAttrRun> partRuns = piece(runs, start, to);
        if (first && !insert) {
            const Ref old = refs_[size_t(line)];
            const uint32_t oldBlock = old.block & ~RunsFlag;
            // Kept because release may lower it. store throws before it writes any bytes, so
            // putting the mark back is enough to restore the old line.
            const uint32_t used = blocks_[oldBlock].used;
            release(old);
            try {
                refs_[size_t(line)] = store(part, partRuns);
            } catch (...) {
                blocks_[oldBlock].used = used; // the old text stays the line's
                throw;
            }
        } else {
            refs_.insert(refs_.begin() + line, store(part, partRuns));
        }
        // Never shrinks when a long line is replaced by a shorter one; Clear alone resets it.
        maxLength_ = std::max(maxLength_, part.size());
        caretLine_ = line;
        caretColumn_ = part.size();
        first = false;
        if (!split) break;
        start = end + 2;
        ++line;
    }
    changed();
}

void TTerminalLines::SetStrings(qsizetype index, QByteArrayView text, const TAttrRuns& runs) {
    write(index, text, false, runs);
}

void TTerminalLines::Add(QByteArrayView text, const TAttrRuns& runs) {
    write(Count(), text, true, runs);
}

void TTerminalLines::SetLastLine(QByteArrayView text, const TAttrRuns& runs) {
    if (Count() == 0)
        Add(text, runs);
    else
        SetStrings(Count() - 1, text, runs);
}

bool TTerminalLines::EndsWithPlaceholder() const {
    // The count is tested first, since an empty store has no last line to look at.
    return Count() && Length(Count() - 1) == 1 && View(Count() - 1)[0] == ' ';
}

// Frees the blocks, so views and runs handed out earlier no longer point to valid memory.
void TTerminalLines::Clear() {
    refs_.clear();
    refs_.shrink_to_fit();
    blocks_.clear();
    stored_ = 0;
    ++clears_;
    maxLength_ = caretLine_ = caretColumn_ = 0;
    changed();
}

void TTerminalLines::BeginUpdate() {
    ++updating_;
}

void TTerminalLines::EndUpdate() {
    // Updates nest: the signal goes out once, when the outermost one ends and something has
    // changed. An EndUpdate without a BeginUpdate does nothing.
    if (updating_ > 0 && --updating_ == 0 && pending_) changed();
}

void TTerminalLines::changed() {
    if (updating_) {
        pending_ = true;
        return;
    }
    pending_ = false;
    emit Changed();
}

QByteArray TTerminalLines::Text() const {
    QByteArray text;
    for (qsizetype i = 0; i < Count(); ++i) {
        // Between lines only, whereas SaveToFile also ends the last line with CR LF.
        if (i) text += "\r\n";
        text += View(i);
    }
    return text;
}

void TTerminalLines::SaveToFile(const QString& path) const {
    // Straight from the store: a copy of every line would need as much
    // memory again, which a view that filled memory does not have.
    SavePiecesToFile(path, [this](const TPieceWriter& write) {
        for (qsizetype i = 0; i < Count(); ++i) {
            write(View(i));
            write("\r\n");
        }
    });
}
