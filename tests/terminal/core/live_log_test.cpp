// The live log over real files in a temp folder: what goes in and when,
// the same bytes as Save Terminal Data, and a disk that fills up.

#include "platform/base/exceptions.h"
#include "terminal/core/live_log.h"
#include "terminal/core/receive_render.h"
#include "terminal/core/terminal_lines.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/temp_program.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class LiveLog : public ::testing::Test {
protected:
    FixedClock clock{QDateTime(QDate(2024, 12, 14), QTime(14, 3, 27))};
    TempProgramFolder folder;
    TTerminalLines lines;
    TLiveLog log;
    const QString path = folder.path("live.log");

    QByteArray logged() const { return folder.read("live.log"); }
    void receive(const QByteArray& bytes) { RenderReceived(lines, bytes, TDisplayMode::Ascii); }
};

TEST_F(LiveLog, ALineGoesInOnceItIsCompleteAndTheLastOneWhenItStops) {
    log.Start(path, lines);
    EXPECT_TRUE(log.IsRunning());
    EXPECT_EQ(log.FileName(), path);
    receive("ab\rc");
    EXPECT_TRUE(log.Write(lines));
    EXPECT_EQ(logged(), "ab\r\n");  // "c" is still in progress
    EXPECT_FALSE(log.Write(lines)); // nothing new
    receive("d\r");
    lines.SetLastLine("echo\r\n"); // an echo with CR LF leaves an empty line
    lines.Add(" ");
    log.Write(lines);
    EXPECT_EQ(logged(), "ab\r\n[14:03:27] REMOTE >cd\r\necho\r\n\r\n");
    log.Stop(lines);
    EXPECT_FALSE(log.IsRunning());
    EXPECT_TRUE(log.Failure().isEmpty());

    // From an empty view to its stop: what Save Terminal Data writes.
    lines.SaveToFile(folder.path("saved.txt"));
    EXPECT_EQ(logged(), folder.read("saved.txt"));
}

TEST_F(LiveLog, StartsAtTheViewsLastLineAndAddsToTheFile) {
    folder.write("live.log", "earlier\r\n");
    lines.Add("before");
    receive("\rpart");
    log.Start(path, lines); // a received line in progress: logged whole once complete
    receive("ial\r");
    log.Write(lines);
    EXPECT_EQ(logged(), "earlier\r\n[14:03:27] REMOTE >partial\r\n");
}

TEST_F(LiveLog, AClearedViewIsLoggedWholeFirstAndTheLogGoesOn) {
    log.Start(path, lines);
    receive("one\rtw");
    log.Write(lines, true);
    lines.Clear();
    log.Rewind();
    receive("o\r");
    log.Stop(lines);
    EXPECT_EQ(logged(), "one\r\n[14:03:27] REMOTE >tw\r\no\r\n \r\n");
}

TEST_F(LiveLog, AFileThatCannotBeCreatedIsNamed) {
    const QString bad = folder.path("no-such-folder/live.log");
    try {
        log.Start(bad, lines);
        FAIL() << "no exception";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + bad + ": No such file or directory");
    }
    EXPECT_FALSE(log.IsRunning());
}

TEST_F(LiveLog, AFullDiskStopsTheLogWithItsCauseAndKeepsTheWholeLinesWritten) {
    log.Start(path, lines);
    receive("first line\r");
    ASSERT_TRUE(log.Write(lines));
    const QByteArray before = logged();
    const QByteArray fits = "[14:03:27] REMOTE >short\r\n";
    {
        // Room for one line of the batch and a part of the next.
        FileSizeLimit full(before.size() + fits.size() + 10);
        receive("short\ra line too long for the room that is left\rmore\r");
        EXPECT_FALSE(log.Write(lines));
    }
    EXPECT_FALSE(log.IsRunning());
    EXPECT_EQ(log.Failure(),
              "Unable to write to " + path + ": File too large. Logging to the file has stopped.");
    EXPECT_EQ(logged(), before + fits); // the part of the line cut short is gone
    receive("later\r");
    EXPECT_FALSE(log.Write(lines)); // stopped: nothing more goes in
    EXPECT_EQ(logged(), before + fits);

    // No room for even one line: the file as it was.
    TLiveLog again;
    again.Start(path, lines);
    {
        FileSizeLimit full(before.size() + fits.size() + 5);
        receive("another\r");
        EXPECT_FALSE(again.Write(lines));
    }
    EXPECT_EQ(logged(), before + fits);
}

TEST_F(LiveLog, OnlyARegularFileIsTakenAndNoneIsWaitedFor) {
    // A FIFO without a reader would hold an open that waits for good.
    const QString fifo = folder.path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = QStringLiteral("/dev/null");
    for (const QString& bad : {fifo, device}) {
        try {
            log.Start(bad, lines);
            FAIL() << "no exception for " << bad.toStdString();
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message(), "Cannot create file " + bad + ": Not a regular file");
        }
        EXPECT_FALSE(log.IsRunning());
    }
}

} // namespace
