#pragma once
// TTerminalLines: the terminal view's lines, the single source of truth of
// what the view shows. Lines are 8-bit text; a zero byte is ordinary.
//
// Built for a flood: the text of all lines lives in large shared blocks and
// each line costs 12 bytes of bookkeeping, so millions of lines stay cheap.
// The bookkeeping grows in small pieces: one array of every line would be
// copied whole each time it doubles, holding the window for 100 ms and more
// once millions of lines are shown.
// Rewriting the last line (a received line growing tick by tick) reuses its
// place when it is the newest text.
// A line may carry runs of colour and style (text_attr.h), stored after its
// text in the same block: a line without them costs nothing more.

#include "platform/base/memory_blocks.h"
#include "terminal/core/text_attr.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

// A line's runs as TTerminalLines keeps them, read in place.
class TLineRuns {
public:
    // A run as it is stored: column, foreground, background, flags.
    static constexpr qsizetype StoredSize = 13;

    TLineRuns() = default;
    TLineRuns(const char* data, qsizetype count) : data_(data), count_(count) {}
    qsizetype size() const { return count_; }
    bool empty() const { return count_ == 0; }
    TAttrRun operator[](qsizetype i) const;
    // The runs as a list of their own.
    TAttrRuns ToRuns() const;

private:
    const char* data_ = nullptr;
    qsizetype count_ = 0;
};

class TTerminalLines : public QObject {
    Q_OBJECT

public:
    explicit TTerminalLines(QObject* parent = nullptr);
    ~TTerminalLines() override;

    qsizetype Count() const { return qsizetype(refs_.size()); }
    QByteArray Strings(qsizetype index) const { return View(index).toByteArray(); }
    // Valid until the next change.
    QByteArrayView View(qsizetype index) const;
    qsizetype Length(qsizetype index) const { return refs_[size_t(index)].length; }
    // The line's runs of colour and style; none for most lines. Valid until
    // the next change.
    TLineRuns Runs(qsizetype index) const;

    // A text holding CR LF is split there into lines; a text that ends with
    // CR LF leaves an empty line after it. Other CR or LF bytes stay. Runs
    // at or past the end of the text are dropped.
    void SetStrings(qsizetype index, QByteArrayView text, const TAttrRuns& runs = {});
    void Add(QByteArrayView text, const TAttrRuns& runs = {});
    void Clear();

    // The last line; "" for an empty view. Replacing it in an empty view
    // makes the text the first line.
    QByteArray LastLine() const { return Count() ? Strings(Count() - 1) : QByteArray(); }
    void SetLastLine(QByteArrayView text, const TAttrRuns& runs = {});
    // The view ends with the placeholder line " ".
    bool EndsWithPlaceholder() const;

    // Changed() is held back between these and sent once at the end.
    void BeginUpdate();
    void EndUpdate();

    // Every line followed by CR LF, in one step. Throws as SaveBytesToFile.
    void SaveToFile(const QString& path) const;

    // The whole text, lines joined by CR LF (no CR LF after the last).
    QByteArray Text() const;

    // How many times Clear has run: a place found in the lines is stale
    // once it has changed.
    quint64 Clears() const { return clears_; }

    // The longest line written since the last Clear (never shrinks before it).
    qsizetype MaxLength() const { return maxLength_; }
    // Test seam: the lines' text may take at most this many bytes of store
    // (0: no limit); a write that needs more fails as an allocation that
    // finds no memory does, with std::bad_alloc. A failed write leaves every
    // line as it was.
    void SetStoreLimitForTesting(qsizetype bytes) { storeLimit_ = bytes; }

    // Where the last write ended: line index and column.
    qsizetype CaretLine() const { return caretLine_; }
    qsizetype CaretColumn() const { return caretColumn_; }

signals:
    // The lines changed; the last write ended at the caret.
    void Changed();

private:
    struct Ref {
        uint32_t block; // RunsFlag set: runs follow the text
        uint32_t offset;
        uint32_t length;
    };
    static constexpr uint32_t RunsFlag = 1u << 31;
    struct Block {
        TMemoryBlock memory;
        uint32_t used = 0;
    };

    Ref store(QByteArrayView text, const std::vector<TAttrRun>& runs);
    void release(const Ref& ref); // gives the space back when it is the newest text
    qsizetype storedSize(const Ref& ref) const;
    void write(qsizetype index, QByteArrayView text, bool insert, const TAttrRuns& runs);
    void changed();

    std::deque<Ref> refs_; // in pieces: never moved as a whole
    std::vector<Block> blocks_;
    quint64 clears_ = 0;
    qsizetype maxLength_ = 0;
    qsizetype storeLimit_ = 0;
    qsizetype stored_ = 0; // bytes of all blocks
    qsizetype caretLine_ = 0;
    qsizetype caretColumn_ = 0;
    int updating_ = 0;
    bool pending_ = false;
};
