#include "terminal/terminal_lines.h"

#include "platform/memory_reserve.h"
#include "platform/text_files.h"

#include <cstring>
#include <new>

namespace {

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

} // namespace

TTerminalLines::TTerminalLines(QObject* parent) : QObject(parent) {}

TTerminalLines::~TTerminalLines() = default;

QByteArrayView TTerminalLines::View(qsizetype index) const {
    const Ref& r = refs_[size_t(index)];
    if (r.length == 0) return QByteArrayView("", 0);
    return QByteArrayView(blocks_[r.block].memory.data() + r.offset, r.length);
}

TTerminalLines::Ref TTerminalLines::store(QByteArrayView text) {
    const auto length = uint32_t(text.size());
    if (blocks_.empty() || blocks_.back().memory.size() - blocks_.back().used < length) {
        const uint32_t size = std::max(BlockSize, length);
        if (storeLimit_ > 0 && stored_ + size > storeLimit_) throw std::bad_alloc();
        // Once memory has run out, the room kept for saving what is shown
        // stays free: the lines grow only when it can be kept again.
        if (!MayGrowStore()) throw std::bad_alloc();
        blocks_.push_back(Block{TMemoryBlock(size), 0});
        stored_ += size;
    }
    Block& block = blocks_.back();
    Ref ref{uint32_t(blocks_.size() - 1), block.used, length};
    // memmove: the text may be the line just released, which this space held.
    if (length) std::memmove(block.memory.data() + block.used, text.data(), length);
    block.used += length;
    return ref;
}

void TTerminalLines::release(const Ref& ref) {
    Block& block = blocks_[ref.block];
    if (ref.block + 1 == blocks_.size() && ref.offset + ref.length == block.used)
        block.used = ref.offset;
}

void TTerminalLines::write(qsizetype index, QByteArrayView text, bool insert) {
    // Split at CR LF pairs: the first piece goes to `index`, the rest after it.
    qsizetype start = 0;
    qsizetype line = index;
    bool first = true;
    while (true) {
        const qsizetype end = findCrLf(text, start);
        const bool split = end >= 0;
        const QByteArrayView piece = text.sliced(start, (split ? end : text.size()) - start);
        if (first && !insert) {
            const Ref old = refs_[size_t(line)];
            const uint32_t used = blocks_[old.block].used;
            release(old);
            try {
                refs_[size_t(line)] = store(piece);
            } catch (...) {
                blocks_[old.block].used = used; // the old text stays the line's
                throw;
            }
        } else {
            refs_.insert(refs_.begin() + line, store(piece));
        }
        maxLength_ = std::max(maxLength_, piece.size());
        caretLine_ = line;
        caretColumn_ = piece.size();
        first = false;
        if (!split) break;
        start = end + 2;
        ++line;
    }
    changed();
}

void TTerminalLines::SetStrings(qsizetype index, QByteArrayView text) {
    write(index, text, false);
}

void TTerminalLines::Add(QByteArrayView text) {
    write(Count(), text, true);
}

void TTerminalLines::SetLastLine(QByteArrayView text) {
    if (Count() == 0)
        Add(text);
    else
        SetStrings(Count() - 1, text);
}

bool TTerminalLines::EndsWithPlaceholder() const {
    return Count() && Length(Count() - 1) == 1 && View(Count() - 1)[0] == ' ';
}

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
