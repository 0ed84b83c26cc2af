#pragma once
// A transfer over a link session in a program folder of its own, with a
// folder for the program's files and one for the peer's, every box captured.

#include "session/link_session.h"
#include "tests/support/dialog_capture.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/temp_program.h"
#include "transfer/file_transfer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TransferTest : public ::testing::Test {
protected:
    TransferTest() {
        QDir(program.folder()).mkpath("ours");
        QDir(program.folder()).mkpath("theirs");
    }
    void TearDown() override { RunEventLoop(10); }

    QString ours(const QString& name = {}) const { return program.path("ours/" + name); }
    QString theirs(const QString& name = {}) const { return program.path("theirs/" + name); }
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no such file>");
    }
    // Every byte value, then more in a pattern that does not repeat soon.
    static QByteArray payload(int size) {
        QByteArray bytes(size, '\0');
        uint32_t x = 2463534242u;
        for (int i = 0; i < size; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            bytes[i] = char(i < 256 ? i : int(x & 0xFF));
        }
        return bytes;
    }
    // Waits until the transfer has ended (or a generous time is up).
    bool waitForEnd(int timeoutMs = 60000) {
        return WaitUntil([&] { return !transfer.Running(); }, timeoutMs);
    }

    TempProgramFolder program;
    DialogCapture boxes;
    TLinkSession session;
    TFileTransfer transfer{session};
};
