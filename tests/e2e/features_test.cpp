// What came after the first design, in the real program: a live log written
// as lines arrive, Ctrl+F finding a received line, time stamps with
// milliseconds, a function key repeated until Escape; and the settings file
// that remembers them.

#include "tests/e2e/end_to_end.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

const QColor CurrentMatch(255, 150, 40); // the find bar's current match

// Pixels of the main window in that colour, from a picture of it.
int pixelsOf(const XDisplay& display, WindowId window, const QString& png, const QColor& colour) {
    if (!display.screenshot(window, png)) return -1;
    const QImage image(png);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Features : public EndToEnd {
protected:
    // Started and connected as a client of a peer on 127.0.0.1.
    void startConnected() {
        start();
        ASSERT_TRUE(varnolt->started());
        ASSERT_TRUE(varnolt->connectTcpClient("127.0.0.1", peers.port()));
        ASSERT_TRUE(peers.waitForClients(1));
        ASSERT_TRUE(varnolt->waitCaption(QRegularExpression("Address:127")));
    }
    LoopbackPeer& peer() const { return peers.peer(0); }

    LoopbackServer peers;
};

} // namespace

TEST_F(Features, LogsWhatArrivesFindsItAndStampsMilliseconds) {
    ASSERT_NO_FATAL_FAILURE(startConnected());

    const QString log = folder.aside(QStringLiteral("live.log"));
    ASSERT_TRUE(varnolt->startLog(log));
    peer().send("alpha\rthe needle line\rbeta\r");
    // Written as the lines come, while the program runs on.
    QByteArray logged;
    EXPECT_TRUE(Eventually([&] {
        logged = readFile(log);
        return logged.contains("REMOTE >beta\r\n");
    })) << logged.toStdString();

    // Ctrl+F marks the line; Escape closes the bar and the mark goes.
    const QString png = folder.aside(QStringLiteral("find.png"));
    ASSERT_TRUE(varnolt->find("needle"));
    EXPECT_TRUE(
        Eventually([&] { return pixelsOf(display, varnolt->window(), png, CurrentMatch) > 20; }));
    ASSERT_TRUE(varnolt->key("Escape"));
    EXPECT_TRUE(
        Eventually([&] { return pixelsOf(display, varnolt->window(), png, CurrentMatch) == 0; }));

    ASSERT_TRUE(varnolt->timeStampsWithMilliseconds());
    peer().send("stamped\r");
    captureContaining("REMOTE >stamped");
    ASSERT_TRUE(varnolt->stopLog());
    const QByteArray saved = captureContaining("REMOTE >stamped");
    // The log began at the line after "Connected" and holds the rest as saved.
    logged = readFile(log);
    EXPECT_TRUE(LinesMatch(logged, {"[{T}] REMOTE >alpha", "[{T}] REMOTE >the needle line",
                                    "[{T}] REMOTE >beta", "[{MS}] REMOTE >stamped", " "}));
    EXPECT_TRUE(saved.endsWith(logged)) << saved.toStdString();

    ASSERT_EQ(varnolt->exit(), 0);
    QStringList settings = Settings({{"TCPIPAddress", "127.0.0.1"},
                                     {"TCPIPClientPort", QString::number(peers.port())},
                                     {"Page", "1"}});
    settings << "[View]"
             << "Milliseconds=1"
             << "[Log]"
             << "Folder=" + QFileInfo(log).absolutePath();
    EXPECT_EQ(folder.read("varnolt.ini"), CrLfLines(settings));
}

TEST_F(Features, RepeatsAFunctionKeyUntilEscape) {
    ASSERT_NO_FATAL_FAILURE(startConnected());

    ASSERT_TRUE(varnolt->showPage(VarnoltUser::Page::FunctionKeys));
    ASSERT_TRUE(varnolt->setFunctionKeyText(1, "R"));
    ASSERT_TRUE(varnolt->setRepeatInterval(100));
    ASSERT_TRUE(varnolt->clickRepeat());
    EXPECT_TRUE(Eventually([&] { return peer().received().count('R') >= 5; }));
    // Received lines still show while it repeats.
    peer().send("while repeating\r");
    captureContaining("REMOTE >while repeating");
    ASSERT_TRUE(varnolt->key("Escape"));
    RunEventLoop(300);
    const qsizetype sent = peer().received().size();
    RunEventLoop(500);
    EXPECT_EQ(peer().received().size(), sent) << "still repeating after Escape";
    EXPECT_EQ(peer().received(), QByteArray(sent, 'R'));

    ASSERT_EQ(varnolt->exit(), 0);
    EXPECT_TRUE(folder.read("varnolt.ini").endsWith("F12=\r\n[Repeat]\r\nF1=100\r\n"));
}
