#pragma once
// A link with callbacks that keep what they hear: every event (and whether
// the link said it was connected at that moment) and every received byte.

#include "net/Socket.h"
#include "tests/support/loopback_peer.h"

#include <QList>
#include <QObject>

#include <functional>

struct LinkRecorder {
    explicit LinkRecorder(QObject* owner = nullptr) : link(owner, this, &LinkRecorder::data) {
        link.SetOnStatus(&LinkRecorder::status);
    }

    // The link's own closing still reports, while everything here is alive
    // (but what the test hooked on may be gone).
    ~LinkRecorder() {
        onEvent = nullptr;
        onData = nullptr;
        link.Close();
    }

    int count(TLinkEvent e) const { return int(events.count(e)); }
    bool waitFor(TLinkEvent e, int n = 1) {
        return WaitUntil([&] { return count(e) >= n; });
    }

    static void data(void* self, const char* bytes, int32_t n) {
        auto* r = static_cast<LinkRecorder*>(self);
        r->counts.append(n);
        if (n > 0) r->received.append(bytes, n);
        if (r->onData) r->onData(n);
    }
    static void status(void* self, TLinkEvent e) {
        auto* r = static_cast<LinkRecorder*>(self);
        r->events.append(e);
        r->connectedAtEvent.append(r->link.IsConnected());
        if (r->onEvent) r->onEvent(e);
    }

    TControlSocket link;
    QList<TLinkEvent> events;
    QList<bool> connectedAtEvent;
    QList<int32_t> counts;
    QByteArray received;
    std::function<void(TLinkEvent)> onEvent;
    std::function<void(int32_t)> onData;
};
