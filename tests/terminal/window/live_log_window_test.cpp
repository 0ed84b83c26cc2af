// File > Log to File in the main window: a flood from a real loopback peer
// logged tick by tick, byte for byte what Save Terminal Data writes; a disk
// that fills up; a file that cannot be made; the folder remembered.

#include "platform/widgets/common_dialogs.h"
#include "platform/widgets/status_bar.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/main_window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    server.peer(0).send("short\r");
    ASSERT_TRUE(tickUntil([&] { return program.read(logPath).contains("REMOTE >short\r\n"); }));
    const QByteArray logged = program.read(logPath);
    boxes.clear();
    {
        FileSizeLimit full(logged.size() + 100);
        server.peer(0).send(QByteArray(300, 'x') + "\r");
        ASSERT_TRUE(tickUntil([&] { return !boxes.texts().isEmpty(); }));
    }
    EXPECT_EQ(boxes.texts(), QStringList("Unable to write to " + logPath +
                                         ": File too large. Logging to the file has stopped."));
    EXPECT_FALSE(logShown());
    // Whole lines only: the part of the line that did not fit is gone again.
    EXPECT_EQ(program.read(logPath), logged);
    server.peer(0).send("still shown\r");
    ASSERT_TRUE(tickUntil([&] { return lines().join('\n').contains("REMOTE >still shown"); }));
    EXPECT_EQ(program.read(logPath), logged);
    EXPECT_EQ(boxes.texts().size(), 1);
}

TEST_F(LiveLogWindow, TheFailureBoxLeftOpenDoesNotHoldTheLink) {
    ASSERT_TRUE(connectToPeer(server));
    logToFile(logPath);
    ASSERT_TRUE(logShown());
    boxes.clear();
    // The box stays open while the peer sends 3 MB, three times what the
    // receive ring holds: all of it must be taken in meanwhile.
    const int64_t flood = 3 * TLinkSession::RxRingSize;
    int64_t atOpen = -1, atClose = -1;
    boxes.answerWith([&](const DialogRequest&) {
        atOpen = session().RxCount();
        server.peer(0).stream(flood, false);
        WaitUntil([&] { return session().RxCount() >= atOpen + flood; });
        atClose = session().RxCount();
        return int(mrOk);
    });
    form().Timer1->start(); // the real timer: the box is not run by hand
    {
        FileSizeLimit full(program.read(logPath).size() + 50);
        server.peer(0).send(QByteArray(300, 'x') + "\r");
        ASSERT_TRUE(WaitUntil([&] { return atClose >= 0; }));
    }
    form().Timer1->stop();
    EXPECT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(atClose - atOpen, flood);
    EXPECT_FALSE(logShown());
}

TEST_F(LiveLogWindow, OnlyARegularFileIsLoggedToAndNothingWaitsForAReader) {
    // A FIFO nobody reads: an open that waits would hold the window for good.
    const QString fifo = program.path("logs/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString refused = "Cannot create file " + fifo + ": Not a regular file";
    logToFile(fifo);
    EXPECT_EQ(boxes.texts(), QStringList(refused));
    EXPECT_FALSE(logShown());
    boxes.clear();
    EXPECT_FALSE(form().LogToFile(fifo)); // as a command line names it
    EXPECT_EQ(boxes.texts(), QStringList(refused));
    EXPECT_FALSE(logShown());
}

TEST_F(LiveLogWindow, AFileWhoseNameIsNotUtf8IsTheOneLoggedTo) {
    const QByteArray name = QFile::encodeName(program.path("logs/")) + "\xff\xfe.log";
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "earlier\r\n", 9), 9);
    ::close(fd);
    // The name as Qt's dialog shows it and gives it back.
    logToFile(QString::fromUtf8(name));
    ASSERT_TRUE(logShown()) << boxes.texts().join('\n').toStdString();
    form().LogCommand("logged");
    form().StopLiveLog();
    QFile file;
    const int read = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(file.open(read, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const QByteArray logged = file.readAll();
    EXPECT_TRUE(logged.startsWith("earlier\r\n"));
    EXPECT_TRUE(logged.contains("COMMAND>logged\r\n"));
    EXPECT_EQ(program.names("logs"), QList<QByteArray>{"\xff\xfe.log"}); // no other file made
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
    EXPECT_EQ(boxes.texts(),
              QStringList("Cannot create file " + program.path("no-such-folder/x.log") +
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
