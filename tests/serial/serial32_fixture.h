#pragma once
// A serial component in a program folder of its own, with COM1 a pty pair
// and every box it would show captured.

#include "platform/comm/comm.h"
#include "serial/serial32.h"
#include "tests/support/dialog_capture.h"
#include "tests/support/pty_pair.h"
#include "tests/support/serial_wait.h"
#include "tests/support/temp_program.h"

#include <gtest/gtest.h>

class SerialTest : public ::testing::Test {
protected:
    // Opens COM1 and waits until the comm event thread waits for events, so
    // that none of them is missed.
    void openAndWaitReady() {
        serial.SetActive(true);
        ASSERT_TRUE(serial.Active()) << serial.ErrorCode();
        if (serial.OnRxData() || serial.OnTxEmpty()) waitReady();
    }
    void waitReady() {
        ASSERT_TRUE(waitWithEvents([&] { return CommWaitOutstanding(serial.ComHandle()); }));
    }

    TempProgramFolder folder;
    PtyPair pty{1};
    DialogCapture boxes;
    TSerial32 serial{nullptr};
};
