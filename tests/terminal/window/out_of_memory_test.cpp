// Memory runs out for real while a peer floods the view: the program's
// address space is limited (RLIMIT_AS, as `prlimit --as` does), the box
// says memory ran out, and what the view shows can then still be saved
// through the real file dialog.

#include "platform/base/memory_reserve.h"
#include "terminal/core/terminal_lines.h"
#include "terminal/view/terminal_view.h"
#include "tests/support/flood_peer.h"
#include "tests/support/main_window.h"
#include "tests/support/process_memory.h"
#include "tests/support/resource_limit.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

namespace {

// Lines as fast as they are taken: the peer's block is made beforehand, so
// nothing it does needs memory once it runs.
QByteArray floodLines() {
    QByteArray block;
    for (int i = 0; i < 4096; ++i)
        block +=
            "line " + QByteArray::number(i).rightJustified(6, '0') + " of what floods the view\r";
    return block;
}

// Answers the real file dialog, once it shows, with the path typed into
// its name box.
void acceptFileDialogWith(const QString& path) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        if (!name) return;
        poll->deleteLater();
        name->setText(path);
        QMetaObject::invokeMethod(dialog, "accept"); // as its Save button does
    });
    poll->start(20);
}

using OutOfMemory = MainWindowTest;

TEST_F(OutOfMemory, WhatIsShownCanBeSavedThroughTheFileDialogAfterTheBox) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory cannot live within a limited address space";
#endif
    ASSERT_TRUE(HoldMemoryReserve()); // as the program does at start
    FloodPeer flood(floodLines());
    connectClient("127.0.0.1", flood.port());
    ASSERT_TRUE(WaitUntil([&] { return session().ControlSocket()->IsConnected(); }));
    const QString capture = program.path(QStringLiteral("capture.txt"));
    {
        const SoftLimit memory(RLIMIT_AS, addressSpace() + (rlim_t(192) << 20));
        ASSERT_TRUE(tickUntil([&] { return !boxes.requests().isEmpty(); }, 120000));
        EXPECT_EQ(boxes.texts(), QStringList({"Out of memory: what arrives can no longer be "
                                              "shown, so the connection has been closed."}));
        EXPECT_TRUE(MemoryReserveSpent());
        // File > Save Terminal Data, still within the limit.
        SetFileDialogAnswerer({}); // the real dialog
        acceptFileDialogWith(capture);
        form().SaveTerminalData1Click();
        EXPECT_EQ(boxes.requests().size(), 1); // the save said nothing
    }
    // Every line shown, each followed by CR LF.
    const TTerminalLines& shown = *form().Memo1->Lines();
    ASSERT_GT(shown.Count(), 100000); // the flood filled much of the room there was
    QFile file(capture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    qsizetype at = 0;
    for (qsizetype i = 0; i < shown.Count(); ++i) {
        const QByteArray line = shown.Strings(i) + "\r\n";
        ASSERT_TRUE(saved.mid(at, line.size()) == line) << "line " << i;
        at += line.size();
    }
    EXPECT_EQ(at, saved.size());
}

} // namespace
