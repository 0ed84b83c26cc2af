// A server under load: many clients at once, and more clients than the
// process has descriptors to spare.

#include "platform/base/descriptors.h"
#include "tests/net/link_recorder.h"
#include "tests/support/dialog_capture.h"
#include "tests/support/raw_clients.h"
#include "tests/support/resource_limit.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

class LinkServerLoad : public ::testing::Test {
protected:
    void TearDown() override { RunEventLoop(10); } // lets closed sockets go

    DialogCapture boxes;
    QObject owner;
};

} // namespace

TEST_F(LinkServerLoad, FiveHundredClientsConnectingAtOnceAreAllAccepted) {
    RaiseDescriptorLimit(); // each client here and its connection there take one
    if (SpareDescriptors() < 1100) GTEST_SKIP() << "too few open files allowed";
    LinkRecorder r(&owner);
    ASSERT_EQ(r.link.Listen(0), 0);
    const RawClients clients(quint16(r.link.ListeningPort()), 500);
    ASSERT_EQ(clients.size(), 500);
    ASSERT_FALSE(clients.failed());
    // Before the server accepts any (its events wait): the system's queue
    // holds every one of them.
    EXPECT_EQ(clients.connected(10000), 500);
    ASSERT_TRUE(r.waitFor(leConnected, 500));
    RunEventLoop(100);
    EXPECT_EQ(r.link.Connections(), 500);
    EXPECT_EQ(clients.stillOpen(), 500);
    EXPECT_EQ(r.count(leDisconnected), 0);
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(LinkServerLoad, ClientsPastTheDescriptorsToSpareAreTurnedAwayWithOneReport) {
    LinkRecorder r(&owner);
    int reports = 0;
    r.link.SetOnClientsRefused([&] { ++reports; });
    // Room for a few clients beside the reserve, no more.
    const SoftLimit files(RLIMIT_NOFILE, rlim_t(OpenDescriptors() + DescriptorReserve + 8));
    ASSERT_EQ(r.link.Listen(0), 0);
    const int kept = r.link.ClientLimit();
    ASSERT_GT(kept, 2);
    ASSERT_LE(kept, 8);
    const quint16 port = quint16(r.link.ListeningPort());

    std::vector<std::unique_ptr<LoopbackClient>> clients;
    auto come = [&](int n) {
        for (int i = 0; i < n; ++i)
            clients.push_back(std::make_unique<LoopbackClient>(port));
    };
    // Closed by the server, whether or not the client saw itself connected first.
    auto turnedAway = [&] {
        int n = 0;
        for (const auto& c : clients)
            n += c->socket()->state() == QAbstractSocket::UnconnectedState;
        return n;
    };
    come(kept + 4);
    const bool settled =
        WaitUntil([&] { return r.count(leConnected) == kept && turnedAway() == 4; });
    ASSERT_TRUE(settled) << "kept " << kept << ", connected " << r.count(leConnected)
                         << ", turned away " << turnedAway();
    EXPECT_EQ(reports, 1); // one report for the run of them
    EXPECT_EQ(r.link.Connections(), kept);

    // One leaves: the next is accepted; a later one turned away is a new run.
    clients.front()->close();
    ASSERT_TRUE(WaitUntil([&] { return r.link.Connections() == kept - 1; }));
    come(1);
    ASSERT_TRUE(r.waitFor(leConnected, kept + 1));
    EXPECT_EQ(reports, 1);
    come(1);
    ASSERT_TRUE(WaitUntil([&] { return turnedAway() == 6; })); // the one that left, and this
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(r.link.Connections(), kept);
    EXPECT_TRUE(boxes.requests().isEmpty());
}
