#pragma once
// A link session in a program folder of its own, with every box captured and
// every link report recorded with the mode the session had at that moment.

#include "serial/serial32.h"
#include "session/link_session.h"
#include "tests/support/dialog_capture.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/temp_program.h"

#include <gtest/gtest.h>

struct TReport {
    TLinkEvent event;
    TConnectionMode modeThen;
    bool operator==(const TReport&) const = default;
};

class SessionTest : public ::testing::Test {
protected:
    SessionTest() {
        QObject::connect(&session, &TLinkSession::LinkReport, [this](TLinkEvent e) {
            reports.append({e, session.ConnectionMode()});
        });
    }
    void TearDown() override { RunEventLoop(10); } // lets closed sockets go

    static TConnectionRequest clientRequest(const QByteArray& address, quint16 port) {
        TConnectionRequest r;
        r.page = 1;
        r.client = true;
        r.clientAddress = address;
        r.clientPort = QByteArray::number(port);
        return r;
    }
    static TConnectionRequest serverRequest(const QByteArray& port) {
        TConnectionRequest r;
        r.page = 1;
        r.client = false;
        r.serverPort = port;
        return r;
    }
    // Opens a client of the server and waits until both ends are connected.
    ::testing::AssertionResult connectTo(LoopbackServer& server) {
        session.Open(clientRequest("127.0.0.1", server.port()));
        if (!server.waitForClients(1)) return ::testing::AssertionFailure() << "no client came";
        if (!WaitUntil([&] { return session.ControlSocket()->IsConnected(); }))
            return ::testing::AssertionFailure() << "the link did not connect";
        return ::testing::AssertionSuccess();
    }
    // Takes what arrives until count bytes came (or a generous time is up).
    QByteArray takeUntil(qsizetype count, int timeoutMs = 20000) {
        QByteArray taken;
        WaitUntil(
            [&] {
                taken += session.TakeReceived();
                return taken.size() >= count;
            },
            timeoutMs);
        return taken;
    }

    TempProgramFolder program;
    DialogCapture boxes;
    TLinkSession session;
    QList<TReport> reports;
};
