// File > Log to File in the main window: a flood from a real loopback peer
// logged tick by tick, byte for byte what Save Terminal Data writes; a disk
// that fills up; a file that cannot be made; the folder remembered.

#include "platform/widgets/common_dialogs.h"
#include "platform/widgets/status_bar.h"
#include "terminal/terminal_lines.h"
#include "terminal/terminal_view.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/main_window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

namespace {

class LiveLogWindow : public MainWindowTest {
protected:
    LoopbackServer server;
    const QString logPath = program.path("logs/flood.log");

    LiveLogWindow() { QDir().mkpath(program.path("logs")); }
    ~LiveLogWindow() override { SetFileDialogAnswerer({}); }

    // File > Log to File, answered with the path (or cancelled).
    void logToFile(const std::optional<QString>& path) {
        SetFileDialogAnswerer([path, this](const FileDialogRequest& r) {
            asked = r;
            return path;
        });
        form().LogToFile1->trigger();
    }
    bool logShown() const {
        return form().LogToFile1->isChecked() && form().LogStatus->isVisible();
    }

    FileDialogRequest asked;
};

TEST_F(LiveLogWindow, AFloodIsLoggedAsItComesAndEqualsTheSavedView) {
    ASSERT_TRUE(connectToPeer(server));
    form().Memo1->Lines()->Clear(); // a log of the whole view
    logToFile(logPath);
    EXPECT_EQ(asked.title, "Log to File");
    EXPECT_TRUE(asked.save);
    ASSERT_TRUE(logShown());
    EXPECT_EQ(form().LogStatus->text(), "Log: flood.log");
    EXPECT_EQ(form().StatusBar1->PanelCount(), 9);

    // Lines reach the file tick by tick, not at the end.
    server.peer(0).send("first\rsecond\rthi");
    ASSERT_TRUE(tickUntil([&] { return session().RxCount() == 16; }));
    EXPECT_EQ(program.read(logPath), "first\r\n" + lines()[1] + "\r\n");

    // A flood, with a send and a command between its parts.
    const int64_t total = 2 * TLinkSession::RxRingSize;
    server.peer(0).stream(total / 2, false);
    ASSERT_TRUE(tickUntil([&] { return session().RxCount() == 16 + total / 2; }, 60000));
    form().SendEdit->setText("AT");
    RunHandler([&] { form().Button1Click(); });
    RunHandler([&] { form().AsHex1Click(); });
    server.peer(0).stream(total / 2, false);
    ASSERT_TRUE(tickUntil([&] { return session().RxCount() == 16 + total; }, 60000));

    form().LogToFile1->trigger(); // again: stops
    EXPECT_FALSE(logShown());
    SetFileDialogAnswerer([&](const FileDialogRequest&) {
        return std::optional<QString>(program.path("saved.txt"));
    });
    RunHandler([&] { form().SaveTerminalData1Click(); });
    const QByteArray saved = program.read("saved.txt");
    EXPECT_GT(saved.size(), total);
    EXPECT_TRUE(program.read(logPath) == saved) << "the log differs from the saved view";
}

TEST_F(LiveLogWindow, AFullDiskStopsTheLogWithAMessageAndTheViewGoesOn) {
    ASSERT_TRUE(connectToPeer(server));
    logToFile(logPath);
    ASSERT_TRUE(logShown());
    boxes.clear();
    {
        FileSizeLimit full(100);
        server.peer(0).send(QByteArray(300, 'x') + "\r");
        ASSERT_TRUE(tickUntil([&] { return !boxes.texts().isEmpty(); }));
    }
    EXPECT_EQ(boxes.texts(), QStringList("Unable to write to " + logPath +
                                         ": File too large. Logging to the file has stopped."));
    EXPECT_FALSE(logShown());
    EXPECT_EQ(program.read(logPath).size(), 100);
    server.peer(0).send("still shown\r");
    ASSERT_TRUE(tickUntil([&] { return lines().join('\n').contains("REMOTE >still shown"); }));
    EXPECT_EQ(program.read(logPath).size(), 100);
    EXPECT_EQ(boxes.texts().size(), 1);
}

TEST_F(LiveLogWindow, AFileThatCannotBeMadeIsReportedAndNothingRuns) {
    logToFile(program.path("no-such-folder/x.log"));
    EXPECT_EQ(boxes.texts().last(), "Cannot create file " + program.path("no-such-folder/x.log") +
                                        ": No such file or directory");
    EXPECT_FALSE(logShown());
    logToFile(std::nullopt); // cancelled
    EXPECT_FALSE(logShown());
}

TEST_F(LiveLogWindow, AStartFromCodeNamesItsFileAndFailsAsTheMenuDoes) {
    // A relative name, as a command line gives it, is taken from the current folder.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(program.path("logs")));
    const bool started = form().LogToFile(QStringLiteral("start.log"));
    QDir::setCurrent(before);
    ASSERT_TRUE(started);
    EXPECT_TRUE(logShown());
    EXPECT_EQ(form().LogStatus->toolTip(), program.path("logs/start.log"));
    form().LogCommand("logged");
    form().StopLiveLog();
    EXPECT_TRUE(program.read(program.path("logs/start.log")).contains("COMMAND>logged\r\n"));

    boxes.clear();
    EXPECT_FALSE(form().LogToFile(program.path("no-such-folder/x.log")));
    EXPECT_EQ(boxes.texts(), QStringList("Cannot create file " +
                                         program.path("no-such-folder/x.log") +
                                         ": No such file or directory"));
    EXPECT_FALSE(logShown());
}

TEST_F(LiveLogWindow, TheLastFolderIsRememberedAndClosingEndsTheLog) {
    logToFile(logPath);
    EXPECT_EQ(asked.initialDir, ""); // none yet
    form().LogCommand("before closing");
    EXPECT_TRUE(closeMainWindow());
    // The close's own lines are in the log, the last one as it stood.
    const QByteArray disconnect = lines()[lines().size() - 2];
    EXPECT_TRUE(disconnect.contains("COMMAND>Disonnect "));
    EXPECT_TRUE(program.read(logPath).endsWith(disconnect + "\r\n \r\n"));
    EXPECT_TRUE(program.read(program.iniPath())
                    .endsWith("F12=\r\n[Log]\r\nFolder=" + QFile::encodeName(program.path("logs")) +
                              "\r\n"));
    destroyForms();
    openForms();
    EXPECT_FALSE(logShown()); // a log does not start by itself
    logToFile(std::nullopt);
    EXPECT_EQ(asked.initialDir, program.path("logs"));
}

} // namespace
