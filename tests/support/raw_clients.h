#pragma once
// Many plain client sockets on 127.0.0.1 at once, for a server under load.
// They connect without waiting and without the event loop, so the server
// sees them all arrive together; each is looked at with the system's own
// calls. All are closed when the object goes.

#include <QtGlobal>

#include <vector>

class RawClients {
public:
    RawClients(quint16 port, int count);
    ~RawClients();
    RawClients(const RawClients&) = delete;
    RawClients& operator=(const RawClients&) = delete;

    // How many sockets were made and their connect begun without an error.
    int size() const { return int(fds_.size()); }
    bool failed() const { return failed_; }

    // How many have connected (the handshake done, no error), waiting up to
    // the time given without running any event loop.
    int connected(int timeoutMs) const;
    // How many the server still holds: nothing to read, no end, no reset.
    int stillOpen() const;
    // How many the server has closed (or reset).
    int closedByServer() const;

private:
    std::vector<int> fds_;
    bool failed_ = false;
};
