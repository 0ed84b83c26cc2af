/*
 * Carries an end-to-end test from its checks on display and folder, through starting the program
 * and reading back its view, to the evidence kept after a failure. Tests call start() before
 * anything that uses varnolt, such as captureContaining() or screenshotIfAsked(). Settings() and
 * PeerGot() stand apart from the fixture and give the expected settings lines and the check on
 * sent bytes.
 */
#include "tests/e2e/end_to_end.h"

#include <QDir>

#include <iostream>

void EndToEnd::SetUp() {
    ASSERT_TRUE(display.ok()) << display.error().toStdString();
    ASSERT_TRUE(folder.ok()) << "cannot copy " VARNOLT_PROGRAM " and " VARNOLT_HELP_FILE;
}

void EndToEnd::TearDown() {
    // GoogleTest calls this even when SetUp() failed, hence the checks on display and varnolt
    // below.
    if (!HasFailure()) return;
    folder.keep();
    if (display.ok()) display.screenshot(0, folder.aside(QStringLiteral("screen.png")));
    std::cerr << "Kept for a look: " << folder.root().toStdString() << "\n";
    if (varnolt) std::cerr << "The program wrote:\n" << varnolt->output().toStdString() << "\n";
}

VarnoltUser& EndToEnd::start(const QStringList& arguments, std::function<void()> InChild) {
    varnolt = std::make_unique<VarnoltUser>(folder, display, arguments, std::move(InChild));
    // ASSERT_TRUE works only in functions returning void, so the failure is recorded and the test
    // goes on; callers assert started() themselves.
    EXPECT_TRUE(varnolt->started()) << "no main window; the program wrote:\n"
                                    << varnolt->output().toStdString();
    return *varnolt;
}

QByteArray EndToEnd::captureContaining(const QByteArray& text, int timeoutMs) {
    QByteArray capture;
    Eventually(
        [&] {
            // A new name each time: a file dialog that offers to complete an
            // old name would take the Enter meant for saving.
            capture = varnolt->saveTerminalData(
                folder.aside(QStringLiteral("view-%1.txt").arg(++captures_, 3, 10, QChar('0'))));
            return capture.contains(text);
        },
        timeoutMs);
    // After a timeout this is the last capture, without the text.
    return capture;
}

void EndToEnd::screenshotIfAsked() {
    const QString path = qEnvironmentVariable("VARNOLT_SCREENSHOT");
    if (path.isEmpty()) return;
    EXPECT_TRUE(display.screenshot(varnolt->window(), QDir().absoluteFilePath(path)))
        << "no picture taken for " << path.toStdString();
}

QStringList Settings(const QMap<QString, QString>& changed) {
    QStringList lines{
        "[Connection]",  "Port=1",        "Baud=9600",     "Parity=0",          "DataBits=1",
        "StopBits=0",    "FlowControl=0", "TCPIPAddress=", "TCPIPClientPort=0", "TCPIPServerPort=0",
        "TCPIPClient=1", "Page=0",        "[FunctionKeys]"};
    for (int n = 1; n <= 12; ++n)
        lines << QStringLiteral("F%1=").arg(n);
    // The '=' keeps F1 from also changing F10 to F12. A key that matches no line is ignored, not
    // added.
    for (auto c = changed.begin(); c != changed.end(); ++c) {
        for (QString& line : lines)
            if (line.startsWith(c.key() + '=')) line = c.key() + '=' + c.value();
    }
    return lines;
}

::testing::AssertionResult PeerGot(const LoopbackPeer& peer, const QByteArray& expected) {
    // Too many bytes end the wait as well, and the comparison then fails at once.
    WaitUntil([&] { return peer.received().size() >= expected.size(); }, 30000);
    if (peer.received() == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the peer got \"" << peer.received().toPercentEncoding().toStdString() << "\", not \""
           << expected.toPercentEncoding().toStdString() << "\"";
}
