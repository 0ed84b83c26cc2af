// Window > Merged View beside the real main windows: two on pty pairs and
// one on a TCP peer. Lines arriving in turns across the windows come out in
// the order they were written, stamped and tagged with their window; the
// send box reaches one window or all; the live log holds what is shown.

#include "merged/merged_lines.h"
#include "merged/merged_window.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "terminal/window/Unit1.h"
#include "tests/support/pty_pair.h"
#include "tests/support/window_sets_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <numeric>

namespace {

class MergedView : public WindowSetsTest {
protected:
    MergedView() {
        windows[0] = &openProgramWindow();
        EXPECT_TRUE(connectSerial(*windows[0], 1));
        for (int i : {1, 2})
            windows[i] = &openNewWindow(*windows[0]);
        EXPECT_TRUE(connectSerial(*windows[1], 2));
        EXPECT_TRUE(connectClient(*windows[2], server, 1));
        windows[0]->main().MergedView1->trigger();
        merged = sets->Merged();
    }

    // One line from the window's device or peer, until the window shows it.
    void arrive(int window, const QByteArray& text) {
        if (window == 2)
            server.peer(0).send(text + "\r\n");
        else
            (window == 0 ? pty1 : pty2).send(text + "\r\n");
        EXPECT_TRUE(tickUntil(*windows[window], [&] { return viewHolds(*windows[window], text); }))
            << text.constData();
    }

    // The merged lines that carry a marker, as "name | marker".
    QStringList tagged() const {
        static const QRegularExpression line(
            QStringLiteral(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\] (\S+) \| .*(m\d+-\d+))"));
        QStringList found;
        const TTerminalLines& lines = *merged->View()->Lines();
        for (qsizetype i = 0; i < lines.Count(); ++i) {
            const auto match = line.match(QString::fromLatin1(lines.Strings(i)));
            if (match.hasMatch()) found << match.captured(1) + " | " + match.captured(2);
        }
        return found;
    }

    QString name(int window) const { return sets->ShortName(*windows[window]); }

    PtyPair pty1{1};
    PtyPair pty2{2};
    LoopbackServer server;
    TForms* windows[3] = {};
    TMergedWindow* merged = nullptr;
};

TEST_F(MergedView, LinesComeOutInTheOrderTheyWereWritten) {
    ASSERT_NE(merged, nullptr);
    // Which window writes each line, in turn.
    const std::vector<std::vector<int>> turns = {
        {0, 1, 2},
        {2, 2, 0, 1, 0},
        {1, 0, 1, 0, 2, 2, 1},
        {0, 0, 0, 2, 1, 2, 0},
    };
    QStringList expected;
    for (size_t row = 0; row < turns.size(); ++row) {
        for (size_t i = 0; i < turns[row].size(); ++i) {
            const QString marker = QStringLiteral("m%1-%2").arg(row).arg(i);
            arrive(turns[row][i], marker.toLatin1());
            expected << name(turns[row][i]) + " | " + marker;
        }
    }
    EXPECT_EQ(tagged(), expected);
    // Three names, three colours.
    EXPECT_EQ(QSet<QString>({name(0), name(1), name(2)}).size(), 3);
    const TTerminalLines& lines = *merged->View()->Lines();
    QSet<uint32_t> colours;
    for (qsizetype i = 0; i + 1 < lines.Count(); ++i)
        if (lines.Runs(i).size() > 0) colours.insert(lines.Runs(i)[0].attr.fg);
    EXPECT_EQ(colours.size(), 3);
}

TEST_F(MergedView, TheSendBoxReachesOneWindowOrAll) {
    ASSERT_NE(merged, nullptr);
    ASSERT_EQ(merged->Target()->count(), 4); // "All windows", then the three
    merged->SendEdit()->setText(QStringLiteral("to all"));
    merged->Target()->setCurrentIndex(0);
    merged->SendCrLfButton()->click();
    EXPECT_EQ(pty1.receive(8), "to all\r\n");
    EXPECT_EQ(pty2.receive(8), "to all\r\n");
    EXPECT_TRUE(WaitUntil([&] { return server.peer(0).received() == "to all\r\n"; }));

    merged->SendEdit()->setText(QStringLiteral("just you"));
    merged->Target()->setCurrentIndex(merged->Target()->findText(name(1)));
    merged->SendButton()->click();
    EXPECT_EQ(pty2.receive(8), "just you");
    RunEventLoop(50);
    EXPECT_EQ(pty1.receiveNow(), "");
    EXPECT_EQ(server.peer(0).received(), "to all\r\n");
    // Each window keeps what it sent in its history.
    EXPECT_EQ(windows[1]->main().HistoryEntries(), (QList<QByteArray>{"to all", "just you"}));
}

TEST_F(MergedView, TheLiveLogHoldsTheMergedLines) {
    ASSERT_NE(merged, nullptr);
    const QString path = program.aside(QStringLiteral("merged.log"));
    merged->StartLiveLog(path);
    arrive(2, "m0-0");
    arrive(0, "m0-1");
    merged->StopLiveLog();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3) << lines.join('|').constData(); // two lines, CR LF each
    EXPECT_TRUE(lines[0].contains(name(2).toLatin1() + " | ")) << lines[0].constData();
    EXPECT_TRUE(lines[0].endsWith("m0-0\r"));
    EXPECT_TRUE(lines[1].contains(name(0).toLatin1() + " | "));
    EXPECT_TRUE(lines[1].endsWith("m0-1\r"));
}

// Eight windows, four on ptys and four on TCP, flooded at once with their
// timers running as in the program: every line shown once and in order in
// its own window and in the merged view.
TEST_F(WindowSetsTest, EightWindowsFloodedAtOnceShowEveryLineOnceInOrder) {
    constexpr int Windows = 8, Lines = 3000;
    std::vector<std::unique_ptr<PtyPair>> ptys;
    LoopbackServer server;
    std::vector<TForms*> forms{&openProgramWindow()};
    for (int i = 1; i < Windows; ++i) {
        forms.push_back(&openNewWindow(*forms[0]));
    }
    for (int i = 0; i < Windows; ++i) {
        if (i % 2 == 0) {
            ptys.push_back(std::make_unique<PtyPair>(int(ptys.size()) + 1));
            ASSERT_TRUE(connectSerial(*forms[i], int(ptys.size())));
        } else {
            ASSERT_TRUE(connectClient(*forms[i], server, i / 2 + 1));
        }
    }
    forms[0]->main().MergedView1->trigger();
    for (TForms* f : forms)
        f->main().Timer1->start();

    auto flood = [&](int i) {
        QByteArray bytes;
        for (int n = 0; n < Lines; ++n)
            bytes += "w" + QByteArray::number(i) + " line " + QByteArray::number(n) + "\r\n";
        return bytes;
    };
    for (int i = 0; i < Windows; ++i) {
        if (i % 2 == 0)
            ptys[size_t(i / 2)]->send(flood(i));
        else
            server.peer(i / 2).send(flood(i));
    }
    static const QRegularExpression tagged(QStringLiteral(R"(w(\d) line (\d+))"));
    // The numbers of window i's lines in a view, in the order shown.
    auto numbers = [&](const TTerminalLines& lines, int i) {
        std::vector<int> found;
        for (qsizetype n = 0; n < lines.Count(); ++n) {
            const auto match = tagged.match(QString::fromLatin1(lines.Strings(n)));
            if (match.hasMatch() && match.captured(1).toInt() == i)
                found.push_back(match.captured(2).toInt());
        }
        return found;
    };
    std::vector<int> all(Lines);
    std::iota(all.begin(), all.end(), 0);
    const TTerminalLines& merged = *sets->Merged()->View()->Lines();
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (int i = 0; i < Windows; ++i)
                if (numbers(*forms[size_t(i)]->main().Memo1->Lines(), i).size() < size_t(Lines))
                    return false;
            return true;
        },
        60000));
    RunEventLoop(100); // the last tick hands the last lines over
    for (int i = 0; i < Windows; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(numbers(*forms[size_t(i)]->main().Memo1->Lines(), i), all);
        EXPECT_EQ(numbers(merged, i), all);
    }
    // Views that held what they rendered for a later frame have caught up:
    // each shows its last line.
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (TForms* f : forms) {
                const TTerminalView& view = *f->main().Memo1;
                if (view.TopLine() + view.VisibleLines() < view.Lines()->Count()) return false;
            }
            return true;
        },
        5000));
}

TEST(MergedLines, StampNameAndLine) {
    const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5, 67));
    EXPECT_EQ(MergedLine(at, QStringLiteral("ttyUSB0"), "boot ok"),
              "[03:04:05.067] ttyUSB0 | boot ok");
    EXPECT_NE(MergedColour(0), MergedColour(1));
    EXPECT_EQ(MergedColour(0), MergedColour(12)); // round again after twelve
}

} // namespace
