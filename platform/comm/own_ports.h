#pragma once
// The serial devices this program has open itself, and which of its windows
// has each: the checks for other programs cannot tell one window of this
// program from another, so a second window that asks for a device the
// first one has open learns here whose it is.

#include <QString>
#include <functional>
#include <sys/types.h>

namespace comm {

// Names whoever opens a port on this thread while it lives (the window, by
// its caption at the time it is asked); nested scopes restore the outer one.
class PortOpener {
public:
    explicit PortOpener(std::function<QString()> name);
    ~PortOpener();
    PortOpener(const PortOpener&) = delete;
    PortOpener& operator=(const PortOpener&) = delete;

private:
    std::function<QString()> previous_;
};

// True when one of this program's ports has the device with this number
// open; name is then its opener's name, empty when it was opened without a
// PortOpener.
bool ownHolder(dev_t device, QString& name);
// Counts the device as open here, under the current opener, until
// releaseOwnPort.
void claimOwnPort(dev_t device);
void releaseOwnPort(dev_t device);

} // namespace comm
