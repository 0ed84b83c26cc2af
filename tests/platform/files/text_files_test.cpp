/*
 * Checks splitting text into lines and the savers and loaders built on it. Lines are byte arrays,
 * so content that is not UTF-8 must pass through unchanged. Lists of lines, whole byte arrays and
 * streams of pieces each have a saver, and all three are held to one rule: the file gets the
 * complete new content, or an exception names the path and the old file stays.
 */
#include "platform/base/exceptions.h"
#include "platform/files/text_files.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_program.h"

#include <QDir>

#include <functional>

#include <gtest/gtest.h>

using Lines = QList<QByteArray>;

TEST(TextFiles, SplitsAtEveryKindOfLineEnd) {
    // A line end closes a line and does not open another: "a" with or without a final CR LF gives
    // one line, and empty text gives none. The explicit length of 10 carries the bytes after the
    // zero into the array; built from the plain literal, it would stop at the zero and the case
    // would prove nothing.
    const struct {
        QByteArray text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}}, // LF CR is two line ends
        {"\r\n\r\n", {"", ""}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {QByteArray("a\r\nb\0c\r\nd", 10), {"a", "b"}}, // a zero byte ends the text
        {"\xff\x80\x01\r\n", {"\xff\x80\x01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toHex().toStdString());
        EXPECT_EQ(SplitLines(c.text), c.lines);
    }
}

TEST(TextFiles, SaveWritesCrLfAfterEveryLineAndLoadsBack) {
    TempProgramFolder program;
    const QString path = program.path("list.txt");
    // An empty line, a long one and bytes that are not UTF-8 must all come back the same.
    const Lines lines = {"one", "", QByteArray(5000, 'x'), "\xe9t\xe9"};
    SaveStringsToFile(path, lines);
    EXPECT_EQ(program.read("list.txt"),
              "one\r\n\r\n" + QByteArray(5000, 'x') + "\r\n\xe9t\xe9\r\n");
    EXPECT_EQ(LoadStringsFromFile(path), lines);

    // Saving no lines replaces the earlier content with an empty file.
    SaveStringsToFile(path, {});
    EXPECT_EQ(program.read("list.txt"), "");
}

TEST(TextFiles, PiecesAreWrittenInTheirOrderWhateverTheirSizes) {
    TempProgramFolder program;
    const QString path = program.path("capture.txt");
    // Small pieces gathered into one write, one larger than a write, empty ones.
    const QList<QByteArray> pieces = {"a",
                                      "",
                                      QByteArray(100000, 'b'),
                                      QByteArray(600000, 'c'),
                                      "\r\n",
                                      QByteArray(300000, 'd'),
                                      QByteArray(1, '\0')};
    // The callback is handed a writer and may call it as often as it likes. The file must equal
    // the pieces joined, so a large piece must not overtake small ones still being gathered.
    SavePiecesToFile(path, [&](const TPieceWriter& write) {
        for (const QByteArray& piece : pieces)
            write(piece);
    });
    EXPECT_EQ(program.read("capture.txt"), pieces.join());
    // A callback that writes nothing still replaces the file, with an empty one.
    SavePiecesToFile(path, [](const TPieceWriter&) {});
    EXPECT_EQ(program.read("capture.txt"), "");
}

TEST(TextFiles, FailuresNameThePathAndLeaveTheFileAlone) {
    TempProgramFolder program;
    const QString missing = program.path("missing.txt");
    try {
        LoadStringsFromFile(missing);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + missing);
    }

    // A folder in the way: the save cannot replace it.
    const QString blocked = program.path("blocked");
    // The path is free for reading its name but taken by a folder, so the message must give the
    // path and then a cause.
    QDir().mkdir(blocked);
    try {
        SaveStringsToFile(blocked, {"a"});
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(e.Message().startsWith("Cannot create file " + blocked + ": "))
            << e.Message().toStdString();
    }

    program.makeUnwritable();
    const QString nowhere = program.path("not-a-folder/list.txt");
    EXPECT_THROW(SaveBytesToFile(nowhere, "x"), EFCreateError);
}

TEST(TextFiles, AFullDiskLeavesTheOldFileByteForByteAndSaysWhy) {
    // Each saver writes 4096 bytes, the last one as 64 pieces of 64, so that all of them pass the
    // limit of 100 below.
    const struct {
        const char* name;
        std::function<void(const QString&)> save;
    } savers[] = {
        {"bytes", [](const QString& path) { SaveBytesToFile(path, QByteArray(4096, 'n')); }},
        {"lines", [](const QString& path) { SaveStringsToFile(path, {QByteArray(4096, 'n')}); }},
        {"pieces",
         [](const QString& path) {
             SavePiecesToFile(path, [](const TPieceWriter& write) {
                 for (int i = 0; i < 64; ++i)
                     write(QByteArray(64, 'n'));
             });
         }},
    };
    for (const auto& saver : savers) {
        SCOPED_TRACE(saver.name);
        TempProgramFolder program;
        const QByteArray old = "old\r\ncontent\r\n";
        program.write("list.txt", old);
        QString message;
        {
            // The old content is 14 bytes and fits. The message is kept and checked after this
            // block, when the limit is gone; if nothing was thrown it stays empty and the check
            // fails.
            const FileSizeLimit full(100);
            try {
                saver.save(program.path("list.txt"));
            } catch (const Exception& e) {
                message = e.Message();
            }
        }
        EXPECT_EQ(message, "Unable to write to " + program.path("list.txt") + ": File too large");
        EXPECT_EQ(program.read("list.txt"), old);
        // The new file that did not fit is gone.
        EXPECT_EQ(QDir(program.folder()).entryList(QDir::Files), QStringList({"list.txt"}));
    }
}
