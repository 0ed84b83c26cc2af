// A serial device that goes away while connected and comes back at the same
// path: a pty pair whose master side is closed, and a new one behind the
// same link, as a USB adapter's /dev/serial/by-id name survives a new ttyUSBn.

#include "platform/comm/comm.h"
#include "platform/files/app_files.h"
#include "platform/files/profile.h"
#include "serial/serial32.h"
#include "tests/session/session_fixture.h"
#include "tests/support/cpu_time.h"
#include "tests/support/pty_pair.h"

#include <QElapsedTimer>
#include <QFile>
#include <memory>

namespace {

class SerialReturn : public SessionTest {
protected:
    SerialReturn() {
        QObject::connect(&session, &TLinkSession::SerialLost,
                         [this](int port, const QString& device) {
                             lost.append({port, device});
                         });
        QObject::connect(&session, &TLinkSession::SerialReturned, [this] { ++returned; });
        linkTo(*device);
    }

    static TConnectionRequest serial() {
        TConnectionRequest r;
        r.page = 0;
        r.portText = "3";
        r.baudText = "19200";
        r.parityIndex = 0;
        r.dataBitsIndex = 1;
        r.stopBitsIndex = 1;
        return r;
    }
    QString link() const { return program.path("usb-adapter-if00"); }
    // COM3 leads to the link, and the link to this pty.
    void linkTo(const PtyPair& pty) {
        QFile::remove(link());
        QFile::link(QString::fromLocal8Bit(pty.slavePath()), link());
        TIniFile(SettingsFileName()).WriteString("Ports", "COM3", link().toLocal8Bit());
    }
    // Pulled out: the device hangs up and its name goes.
    void unplug() {
        device->unplug();
        QFile::remove(link());
    }

    std::unique_ptr<PtyPair> device = std::make_unique<PtyPair>(3);
    QList<QPair<int, QString>> lost;
    int returned = 0;
};

TEST_F(SerialReturn, AnUnpluggedDeviceIsClosedWithinASecondAndReopenedWhenItReturns) {
    ASSERT_EQ(session.Open(serial()), TOpenResult::Opened);
    device->send("bye");
    ASSERT_TRUE(WaitUntil([&] { return session.Serial()->RxWaiting() == 3; }));

    QElapsedTimer timer;
    timer.start();
    unplug();
    ASSERT_TRUE(WaitUntil([&] { return !lost.isEmpty(); }, 5000));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(lost, (QList<QPair<int, QString>>{{3, link()}}));
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_FALSE(session.Serial()->Active());
    EXPECT_EQ(session.LostPort(), 3);
    EXPECT_EQ(session.StatusInput().serialLostPort, 3);
    // What it sent before it went is still shown.
    EXPECT_EQ(session.TakeReceived(), "bye");
    EXPECT_EQ(session.TakeReceived(), "");

    // Waiting for it burns nothing.
    const double before = cpuSeconds();
    RunEventLoop(1000);
    EXPECT_LT(cpuSeconds() - before, 0.2);
    EXPECT_EQ(returned, 0);

    PtyPair back(9);
    linkTo(back);
    timer.restart();
    ASSERT_TRUE(WaitUntil([&] { return returned == 1; }, 5000));
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(session.ConnectionMode(), cmRS232);
    EXPECT_EQ(session.LostPort(), 0);
    EXPECT_EQ(session.StatusInput().serialLostPort, 0);
    const TSerial32& port = *session.Serial();
    ASSERT_TRUE(port.Active());
    EXPECT_EQ(port.Baud(), 19200);
    EXPECT_EQ(port.StopBits(), st2bit);
    ASSERT_TRUE(WaitUntil([&] { return CommWaitOutstanding(port.ComHandle()); }));
    back.send("hi");
    EXPECT_EQ(takeUntil(2), "hi");
    session.TransmitText("ok");
    EXPECT_EQ(back.receive(2), "ok");
    EXPECT_EQ(lost.size(), 1);
}

TEST_F(SerialReturn, WithReconnectingOffALostPortStaysClosedUntilConnectedAgain) {
    session.SetReconnect(false);
    ASSERT_EQ(session.Open(serial()), TOpenResult::Opened);
    unplug();
    ASSERT_TRUE(WaitUntil([&] { return !lost.isEmpty(); }, 5000));
    PtyPair back(9);
    linkTo(back);
    RunEventLoop(1000);
    EXPECT_EQ(returned, 0);
    EXPECT_EQ(session.ConnectionMode(), cmNone);
    EXPECT_EQ(session.LostPort(), 3);

    // Disconnect forgets it; so does a connect, which opens it as usual.
    session.Close();
    EXPECT_EQ(session.LostPort(), 0);
    ASSERT_EQ(session.Open(serial()), TOpenResult::Opened);
    EXPECT_EQ(session.ConnectionMode(), cmRS232);
}

TEST_F(SerialReturn, DisconnectEndsTheWaiting) {
    ASSERT_EQ(session.Open(serial()), TOpenResult::Opened);
    unplug();
    ASSERT_TRUE(WaitUntil([&] { return !lost.isEmpty(); }, 5000));
    session.Close();
    PtyPair back(9);
    linkTo(back);
    RunEventLoop(1000);
    EXPECT_EQ(returned, 0);
    EXPECT_FALSE(session.Serial()->Active());
    EXPECT_TRUE(back.isFree());
}

} // namespace
