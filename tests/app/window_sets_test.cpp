// Several main windows in one program: the first keeps the program's own
// files, each further one a profile of its own; the windows open at exit
// open again; closing one leaves the others' links alone; a serial device
// open in one window is refused in another, naming it.

#include "app/window_sets.h"
#include "connect/ConnectForm.h"
#include "platform/base/dialogs.h"
#include "platform/files/profile.h"
#include "session/link_session.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "terminal/window/Unit1.h"
#include "tests/support/dialog_capture.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_program.h"
#include "tests/support/window_sets_fixture.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

using WindowSets = WindowSetsTest;

// Two runs are needed: closing the window ends the first, restart() stands between, and the second
// must put back exactly the bytes it found.
TEST_F(WindowSets, OneWindowAloneLeavesEveryFileAsItWas) {
    // A first run writes the files; the next one, that changes nothing,
    // must leave them byte for byte and make no file beside them.
    TForms& first = openProgramWindow();
    first.main().AddToHistory("status");
    ASSERT_TRUE(first.main().close());
    restart();
    const QByteArray ini = program.read(QStringLiteral("varnolt.ini"));
    const QByteArray history = program.read(QStringLiteral("History.txt"));
    // An empty text here would let the later comparison pass without proving anything, so the test
    // stops instead.
    ASSERT_FALSE(ini.isEmpty());
    ASSERT_EQ(history, "status\r\n");

    // The window was closed by itself, not through Exit1, and still counts as open at exit: the
    // last one closed comes back.
    EXPECT_EQ(sets->OpenLastWindows(), 1);
    TForms& again = *sets->Windows().front();
    holdTicks(again);
    // An empty profile name stands for the program's own files; further windows have a name here.
    EXPECT_TRUE(again.main().Files().profile.isEmpty());
    ASSERT_TRUE(again.main().close());
    EXPECT_EQ(program.read(QStringLiteral("varnolt.ini")), ini);
    EXPECT_EQ(program.read(QStringLiteral("History.txt")), history);
    // The whole listing is compared, so a profiles folder or a stray file fails here even when
    // both files above are unchanged.
    EXPECT_EQ(program.names(), (QList<QByteArray>{"History.txt", "varnolt.ini", "varnolt.txt"}));
}

// Both windows get different texts for the same function key and for the history, so a value that
// lands in the wrong window's file shows up.
TEST_F(WindowSets, ANewWindowKeepsAProfileNamedAfterItsLink) {
    TForms& first = openProgramWindow();
    first.main().FEdit(1)->setText(QStringLiteral("first"));
    first.main().AddToHistory("one");
    TForms& second = openNewWindow(first);
    ASSERT_EQ(sets->Windows().size(), 2u);
    // Until it has a link, the further window goes by a numbered name; connecting replaces it with
    // one made from the address and port.
    EXPECT_EQ(second.main().Files().profile, "window-2");
    second.main().FEdit(1)->setText(QStringLiteral("second"));
    second.main().AddToHistory("two");

    LoopbackServer server;
    ASSERT_TRUE(connectClient(second, server, 1));
    const QString name = QStringLiteral("127.0.0.1-%1").arg(server.port());
    EXPECT_EQ(second.main().Files().profile, name);
    EXPECT_TRUE(second.main().windowTitle().endsWith(QStringLiteral("(%1)").arg(name)));

    // The files are read only after both windows are closed, so that whatever closing writes is in
    // them.
    ASSERT_TRUE(second.main().close());
    ASSERT_TRUE(first.main().close());
    const QString profile = QStringLiteral("profiles/%1/").arg(name);
    EXPECT_EQ(TIniFile(program.path(profile + "varnolt.ini")).ReadString("FunctionKeys", "F1", ""),
              "second");
    EXPECT_EQ(TIniFile(program.path(profile + "varnolt.ini"))
                  .ReadString("Connection", "TCPIPClientPort", ""),
              QByteArray::number(server.port()));
    EXPECT_EQ(program.read(profile + "History.txt"), "two\r\n");
    // The first window's files must hold its own texts, untouched by the second window's link and
    // change of name.
    EXPECT_EQ(TIniFile(program.iniPath()).ReadString("FunctionKeys", "F1", ""), "first");
    EXPECT_EQ(program.read(QStringLiteral("History.txt")), "one\r\n");
    // The name it had before its link is gone, not left behind.
    EXPECT_EQ(program.names(QStringLiteral("profiles")),
              (QList<QByteArray>{name.toLatin1(), "windows.txt"}));
}

TEST_F(WindowSets, TheWindowsOpenAtExitOpenAgainAndReconnectOnlyWhenAsked) {
    LoopbackServer server;
    TForms& first = openProgramWindow();
    ASSERT_TRUE(connectClient(first, server, 1));
    TForms& second = openNewWindow(first);
    ASSERT_TRUE(connectClient(second, server, 2));
    // Both windows have a link at exit but only this one is told to reconnect, so having been
    // connected is not enough to be connected again.
    second.main().ReconnectAtStart1->trigger();
    const QString name = second.main().Files().profile;

    first.main().Exit1->trigger(); // every window closes
    EXPECT_FALSE(first.main().isVisible());
    EXPECT_FALSE(second.main().isVisible());
    // Both old links must be seen to end before the restart; the server itself lives on through it
    // and keeps counting clients.
    ASSERT_TRUE(WaitUntil([&] { return server.peer(0).closed() && server.peer(1).closed(); }));
    restart();

    // The order is kept as well: the window with the program's own files comes first, the one with
    // a profile last.
    ASSERT_EQ(sets->OpenLastWindows(), 2);
    TForms& firstAgain = *sets->Windows().front();
    TForms& secondAgain = *sets->Windows().back();
    holdTicks(firstAgain);
    EXPECT_TRUE(firstAgain.main().Files().profile.isEmpty());
    EXPECT_EQ(secondAgain.main().Files().profile, name);
    EXPECT_TRUE(secondAgain.main().ReconnectAtStart());
    // Only the window that asked for it connects, at its first tick.
    secondAgain.main().Timer1->stop();
    // With Timer1 stopped, the test itself decides when the first tick comes.
    tick(secondAgain);
    // Clients 1 and 2 belong to the first run, so a third can only be a new connection made after
    // the restart.
    ASSERT_TRUE(server.waitForClients(3));
    EXPECT_EQ(secondAgain.session().ConnectionMode(), cmTCPClient);
    EXPECT_EQ(firstAgain.session().ConnectionMode(), cmNone);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
}

TEST_F(WindowSets, ClosingOneWindowLeavesTheOthersLinkRunning) {
    LoopbackServer server;
    TForms& first = openProgramWindow();
    ASSERT_TRUE(connectClient(first, server, 1));
    TForms& second = openNewWindow(first);
    ASSERT_TRUE(connectClient(second, server, 2));

    ASSERT_TRUE(first.main().close());
    // Peers are numbered in the order they connected: 0 is the first window's link, 1 the
    // second's.
    ASSERT_TRUE(WaitUntil([&] { return server.peer(0).closed(); }));
    RunEventLoop(10); // the closed window is let go
    ASSERT_EQ(sets->Windows().size(), 1u);
    EXPECT_TRUE(second.main().isVisible());

    server.peer(1).send("still here\r\n");
    // Received text gets to the view through the window's ticks, so the second window is ticked
    // until the text shows.
    EXPECT_TRUE(tickUntil(second, [&] { return viewHolds(second, "still here"); }));
    second.main().SendEdit->setText(QStringLiteral("and you"));
    // This checks the other direction: the button sends the edit's text with a line end added, so
    // "and you" arrives as "and you\r\n".
    second.main().Button1->click();
    EXPECT_TRUE(WaitUntil([&] { return server.peer(1).received() == "and you\r\n"; }));
}

TEST_F(WindowSets, ADeviceOpenInOneWindowIsRefusedInAnotherNamingIt) {
    PtyPair pty(1);
    TForms& first = openProgramWindow();
    ASSERT_TRUE(connectSerial(first, 1));
    TForms& second = openNewWindow(first);

    EXPECT_FALSE(connectSerial(second, 1));
    // One refusal gives exactly one box. Its text is checked in parts, as the device path and the
    // window title are known only at run time.
    ASSERT_EQ(boxes.texts().size(), 1);
    const QString box = boxes.texts().front();
    EXPECT_TRUE(box.contains(
        QStringLiteral("In use by another window: %1").arg(QString::fromLatin1(pty.slavePath()))))
        << box.toStdString();
    // The title is that of the window holding the device, not of the one that asked for it.
    EXPECT_TRUE(
        box.contains(QStringLiteral("Held by the window \"%1\".").arg(first.main().windowTitle())))
        << box.toStdString();
    // The first window's link goes on.
    pty.send("boot\r\n");
    EXPECT_TRUE(tickUntil(first, [&] { return viewHolds(first, "boot"); }));

    // Let go there, it opens here.
    boxes.clear();
    // No wait stands between this close and the next attempt, so closing the window has to release
    // the device promptly.
    ASSERT_TRUE(first.main().close());
    EXPECT_TRUE(connectSerial(second, 1)) << boxes.texts().join('\n').toStdString();
}

// A second TWindowSets in the same process plays the other program; it is made while the fixture's
// set has its window open and so holds the settings.
TEST_F(WindowSets, AProgramThatFindsTheSettingsHeldKeepsAProfileOfItsOwn) {
    TForms& first = openProgramWindow();
    first.main().FEdit(1)->setText(QStringLiteral("mine"));
    // A second program from the same folder (--new-instance).
    TWindowSets other;
    EXPECT_FALSE(other.KeepsProgramFiles());
    TForms& theirs = other.OpenProgramWindow();
    holdTicks(theirs);
    EXPECT_FALSE(theirs.main().Files().profile.isEmpty());
    // The reason is told in the terminal view of the new window.
    EXPECT_TRUE(viewHolds(theirs, "Another Varnolt keeps the program's own settings open"));
    theirs.main().FEdit(1)->setText(QStringLiteral("theirs"));
    ASSERT_TRUE(theirs.main().close());
    ASSERT_TRUE(first.main().close());
    EXPECT_EQ(TIniFile(program.iniPath()).ReadString("FunctionKeys", "F1", ""), "mine");
    // Files().settings is the path of that window's own ini file, so the test need not know the
    // profile's name.
    EXPECT_EQ(TIniFile(theirs.main().Files().settings).ReadString("FunctionKeys", "F1", ""),
              "theirs");
}

} // namespace
