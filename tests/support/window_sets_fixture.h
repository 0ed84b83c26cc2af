#pragma once
// The program's main windows as the program holds them (TWindowSets), in a
// temp program folder of the test's own, with every box captured. Each
// window's receive tick is run by hand once it is shown, so no test waits on
// the connection dialog the first real tick opens.

#include "app/window_sets.h"
#include "tests/support/dialog_capture.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/temp_program.h"

#include <gtest/gtest.h>
#include <memory>

class WindowSetsTest : public ::testing::Test {
protected:
    WindowSetsTest();
    ~WindowSetsTest() override;

    // The program's own window, shown, its ticks by hand.
    TForms& openProgramWindow();
    // File > New Window in the window `from`: the new window, its ticks by hand.
    TForms& openNewWindow(TForms& from);
    // The window's timer stopped and its first tick taken back.
    static void holdTicks(TForms& forms);
    static void tick(TForms& forms);
    static bool tickUntil(TForms& forms, const std::function<bool()>& condition);
    // Any line of the window's view holds the text.
    static bool viewHolds(const TForms& forms, const QByteArray& text);
    // Connects the window to the server through its dialog and waits for the
    // server's clients-th client and the link up.
    static bool connectClient(TForms& forms, LoopbackServer& server, int clients);
    // Opens COM<port> through the window's dialog; true when it opened.
    static bool connectSerial(TForms& forms, int port);
    // The program ends (its windows let go) and starts again.
    void restart();

    TempProgramFolder program;
    DialogCapture boxes;
    std::unique_ptr<TWindowSets> sets;
};
