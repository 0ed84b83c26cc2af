#pragma once
// The fixture of every end-to-end test: a virtual display and a fresh
// program folder of its own; the program is started (and started again) by
// the test. After a failure the folder is kept, with a picture of the
// screen and the program's output beside it.

#include "tests/e2e/expected_lines.h"
#include "tests/e2e/varnolt_user.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/temp_program.h"
#include "tests/support/x_display.h"

#include <QMap>
#include <gtest/gtest.h>

#include <memory>

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program in the folder; fails the test when no window came.
    // InChild as VarnoltUser takes it.
    VarnoltUser& start(const QStringList& arguments = {}, std::function<void()> InChild = {});

    // Saves the terminal view (File > Save Terminal Data) until what it
    // holds contains the text, and returns it: the only way to see that a
    // received line has been shown.
    QByteArray captureContaining(const QByteArray& text, int timeoutMs = 30000);

    // With VARNOLT_SCREENSHOT set to a file name, a picture of the main
    // window goes there.
    void screenshotIfAsked();

    XDisplay display;
    TempProgramFolder folder{TempProgramFolder::Copy{VARNOLT_PROGRAM, VARNOLT_HELP_FILE}};
    std::unique_ptr<VarnoltUser> varnolt;

private:
    int captures_ = 0;
};

// The settings file as the first close writes it, one entry per line;
// Settings(...) with some keys changed (all keys have unique names).
QStringList Settings(const QMap<QString, QString>& changed = {});

// The peer got exactly these bytes in all (waits for as many to come).
::testing::AssertionResult PeerGot(const LoopbackPeer& peer, const QByteArray& expected);
