// The main window's files when the disk is full or a file is odd: the
// settings and the history at close, the capture, the history and the
// script saved by hand. A file-size limit stands in for the full disk.

#include "platform/widgets/common_dialogs.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/main_window.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <memory>

namespace {

using Lines = QList<QByteArray>;

// Runs the main window's closes, saves and opens in the program folder and compares the bytes on
// disk with the expected ones. A typical test puts known files down, gives the window something to
// save, triggers the command and reads the files back. Message boxes are recorded in boxes and
// answered by the function given to answerWith, while SetFileDialogAnswerer does the same for file
// dialogs. Those functions capture locals by reference, so a test that is done with them sets an
// empty one. Folder listings taken before and after a failed save show whether it left a stray
// file.
class Files : public MainWindowTest {
protected:
    QStringList filesInFolder() const { return QDir(program.folder()).entryList(QDir::Files); }
};

// A literal with its zero bytes.
template <size_t N> QByteArray bytes(const char (&text)[N]) {
    // N counts the terminator that ends the literal, hence N - 1. The explicit length is what lets
    // zero bytes through: bytes("a\r\n\0") has N = 5 and gives four bytes, the last one zero.
    return QByteArray(text, N - 1);
}

// Port=3 differs from the Port=1 that the window itself saves, so a rewritten file can be told
// from an untouched one.
const QByteArray OldIni = "[Connection]\r\nPort=3\r\n";
const QByteArray OldHistory = "old\r\n";

TEST_F(Files, ClosingOnAFullDiskKeepsTheOldFilesWhenTheUserClosesWithoutSaving) {
    program.write(program.iniPath(), OldIni);
    program.write("History.txt", OldHistory);
    form().AddToHistory("new");
    const QStringList before = filesInFolder();
    boxes.answerWith([](const DialogRequest&) { return int(mrIgnore); });
    {
        // The limit is the 22 bytes of the old settings, and it ends with this block. The new
        // history, "new\r\n", would fit in that by itself, yet History.txt must stay old too:
        // Ignore leaves both files as they were.
        const FileSizeLimit full(OldIni.size());
        EXPECT_TRUE(closeMainWindow());
    }
    // One box for the whole close, not one per file. The assertion also guards the index below.
    ASSERT_EQ(boxes.requests().size(), 1);
    const DialogRequest& asked = boxes.requests()[0];
    EXPECT_EQ(asked.kind, DialogRequest::MessageDlg);
    EXPECT_EQ(asked.buttons, mbRetry | mbIgnore);
    EXPECT_EQ(asked.text, "Unable to write to " + program.iniPath() +
                              ": File too large\n\nRetry to try again, or Ignore to close "
                              "without saving.");
    EXPECT_EQ(program.read(program.iniPath()), OldIni);
    EXPECT_EQ(program.read("History.txt"), OldHistory);
    EXPECT_EQ(filesInFolder(), before); // no new file left behind
}

TEST_F(Files, ClosingOnAFullDiskSavesEverythingWhenARetryFindsRoom) {
    program.write(program.iniPath(), OldIni);
    program.write("History.txt", OldHistory);
    form().AddToHistory("new");
    // Held by pointer so that the answer below can lift the limit while the close is still waiting
    // for it.
    auto full = std::make_unique<FileSizeLimit>(OldIni.size());
    boxes.answerWith([&](const DialogRequest&) {
        // While the box is up the old settings are still whole: the failed attempt has not cut
        // them short.
        EXPECT_EQ(program.read(program.iniPath()), OldIni);
        full.reset(); // room again
        return int(mrRetry);
    });
    EXPECT_TRUE(closeMainWindow());
    EXPECT_EQ(boxes.requests().size(), 1);
    // Port=1 in place of Port=3 shows that the retry wrote the window's own settings over the old
    // file, and the history follows in the same close.
    EXPECT_TRUE(program.read(program.iniPath()).startsWith("[Connection]\r\nPort=1\r\n"));
    EXPECT_EQ(program.read("History.txt"), "new\r\n");
}

TEST_F(Files, AWindowWhoseFilesCannotBeWrittenAsksAgainUntilToldToClose) {
    const struct {
        const char* name;
        QString file;        // the one that cannot be written
        // Empty for the case that uses makeUnwritable instead. Nothing in the loop undoes that
        // call, so its case stands last.
        QString blockingDir; // a folder where it should be
    } cases[] = {
        {"folder named like the settings file", program.iniPath(), program.iniPath()},
        {"folder named like the history file", program.path("History.txt"),
         program.path("History.txt")},
        {"folder that cannot be written", program.path("not-a-folder/varnolt.ini"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        destroyForms();
        openForms();
        // The obstacle is set up after the window has opened, so it is the close that meets it.
        if (c.blockingDir.isEmpty())
            program.makeUnwritable();
        else
            QDir().mkdir(c.blockingDir);
        boxes.clear();
        int answers = 0;
        // The first and second box get Retry and the third gets Ignore, which makes exactly three
        // requests.
        boxes.answerWith([&](const DialogRequest&) { return ++answers < 3 ? mrRetry : mrIgnore; });
        EXPECT_TRUE(closeMainWindow());
        ASSERT_EQ(boxes.requests().size(), 3); // asked, retried twice, then closed
        for (const DialogRequest& r : boxes.requests())
            EXPECT_TRUE(r.text.contains(c.file + ": ")) << r.text.toStdString();
        EXPECT_FALSE(form().isVisible());
        // The answer refers to the counter of this pass, so it is dropped before the counter goes
        // out of scope.
        boxes.answerWith({});
        // A folder left in place of the settings file would also block the next case, whose boxes
        // must name the history file.
        if (!c.blockingDir.isEmpty()) QDir().rmdir(c.blockingDir);
    }
}

TEST_F(Files, SavingByHandOnAFullDiskSaysWhyAndKeepsTheOldFile) {
    const struct {
        const char* name;
        std::function<void(TForm1&)> save;
    } commands[] = {
        {"Save Terminal Data", [](TForm1& f) { f.SaveTerminalData1Click(); }},
        {"Save History File", [](TForm1& f) { f.SaveHistory1Click(); }},
        {"Save Script", [](TForm1& f) { f.SaveScript1Click(); }},
    };
    // The same 4096 bytes go to the terminal, the history and the script, so whichever command
    // runs has far more to write than the 16 bytes the limit allows.
    const QByteArray big(4096, 'b');
    form().LogCommand(big);
    form().AddToHistory(big);
    form().ScriptMemo->setPlainText(QString::fromLatin1(big));
    const QString target = program.path("target.txt");
    SetFileDialogAnswerer([&](const FileDialogRequest&) { return std::optional<QString>(target); });
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        const QByteArray old = "kept as it was\r\n";
        program.write("target.txt", old);
        // Listed once target.txt exists, so a difference afterwards can only come from the save.
        const QStringList before = filesInFolder();
        boxes.clear();
        {
            const FileSizeLimit full(old.size());
            RunHandler([&] { c.save(form()); });
        }
        // Comparing the whole list also checks that the command shows a single box.
        EXPECT_EQ(boxes.texts(),
                  QStringList({"Unable to write to " + target + ": File too large"}));
        EXPECT_EQ(program.read("target.txt"), old);
        EXPECT_EQ(filesInFolder(), before);
    }
    SetFileDialogAnswerer({});
}

TEST_F(Files, TheCaptureHoldsTheLinesAsShownHexKeepingEveryByte) {
    listenAnywhere();
    // Eight bytes, delivered twice: first shown as ASCII, then as hex. The tick between the
    // deliveries matters, as it shows the first batch before the mode changes.
    const QByteArray received = bytes("a\x01\tb\r\n\0\xff");
    SocketDataReceived(&session(), received.constData(), int32_t(received.size()));
    tick();
    RunHandler([&] { form().AsHex1Click(); });
    SocketDataReceived(&session(), received.constData(), int32_t(received.size()));
    tick();
    const QString capture = program.path("capture.txt");
    SetFileDialogAnswerer(
        [&](const FileDialogRequest&) { return std::optional<QString>(capture); });
    RunHandler([&] { form().SaveTerminalData1Click(); });
    SetFileDialogAnswerer({});
    const QList<QByteArray> saved = program.read("capture.txt").split('\n');
    ASSERT_GE(saved.size(), 5);
    // ASCII: control bytes as the view's code 7, the CR as the line's end.
    EXPECT_EQ(saved[0], "a\x07\x07"
                        "b\r");
    // The LF and the zero byte turn into 07 as well, while FF stays as it is. A raw LF here would
    // have split the saved line in two.
    EXPECT_TRUE(saved[1].endsWith("] REMOTE >\x07\x07\xff\r"));
    // Hex: every byte, the CR included.
    EXPECT_TRUE(saved[3].endsWith("] REMOTE >61 01 09 62 0D\r"));
    // The CR ended the hex line before this one, so the LF opens a new line. That line has no CR
    // of its own yet and keeps the space after its last byte.
    EXPECT_TRUE(saved[4].endsWith("] REMOTE >0A 00 FF \r"));
}

TEST_F(Files, AScriptKeepsEveryByteFromOpenToSave) {
    const QString file = program.path("script.txt");
    SetFileDialogAnswerer([&](const FileDialogRequest&) { return std::optional<QString>(file); });
    // A0 is the no-break space in Latin-1, which Qt's toPlainText turns into an ordinary space, so
    // a save that relied on it would change these bytes.
    for (const QByteArray& script : {QByteArray("A\xa0"
                                                "B \xe9\xff"),
                                     QByteArray("\xa0\r\n\xa0\xa0\r\n\x80\x81\x9f")}) {
        SCOPED_TRACE(script.toHex().toStdString());
        program.write("script.txt", script);
        RunHandler([&] { form().OpenScript1Click(); });
        // With the file gone, what is read back below can only come from the save.
        QFile::remove(file);
        RunHandler([&] { form().SaveScript1Click(); });
        EXPECT_EQ(program.read("script.txt"), script);
    }
    SetFileDialogAnswerer({});
}

TEST_F(Files, AHistoryFileWithAZeroByteLosesNoEntryAtClose) {
    // The list stops at the zero byte; what follows it stays in the file,
    // after the list, start after start.
    const struct {
        QByteArray file;
        Lines shown;
        QByteArray closed; // after "new" was added
    } cases[] = {
        {bytes("first\r\nsec\0ond\r\nthird\r\n"),
         {"first", "sec"},
         bytes("first\r\nsec\r\nnew\r\n\0ond\r\nthird\r\n")},
        {bytes("\0hidden\r\n"), {}, bytes("new\r\n\0hidden\r\n")},
        {bytes("a\r\n\0"), {"a"}, bytes("a\r\nnew\r\n\0")},
        {"a\r\nb", {"a", "b"}, "a\r\nb\r\nnew\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toHex().toStdString());
        program.write("History.txt", c.file);
        destroyForms();
        openForms();
        // The list is read as the window opens, which is why the file is written before openForms.
        EXPECT_EQ(form().HistoryEntries(), c.shown);
        form().AddToHistory("new");
        ASSERT_TRUE(closeMainWindow());
        // In the first case "first" and "sec" are listed, "new" joins them, and the rest from the
        // zero byte on follows: "\0ond\r\nthird\r\n". Without a zero byte, as in "a\r\nb", the
        // unfinished last entry just gains its line end.
        EXPECT_EQ(program.read("History.txt"), c.closed);

        // The next run reads the same list back and writes the same file.
        destroyForms();
        openForms();
        // Nothing is added in this run, so the second close must neither repeat nor move the part
        // behind the zero byte.
        EXPECT_EQ(form().HistoryEntries(), c.shown + Lines({"new"}));
        ASSERT_TRUE(closeMainWindow());
        EXPECT_EQ(program.read("History.txt"), c.closed);
    }
}

} // namespace
