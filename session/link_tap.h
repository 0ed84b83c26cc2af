#pragma once
// Something that takes the link's received bytes beside the view, as a file
// transfer does. Set on the session; called on the GUI thread.

#include <QByteArrayView>

class TLinkTap {
public:
    virtual ~TLinkTap() = default;
    // Bytes from the link, in order. A taking tap gets them as they arrive
    // and the receive tick never sees them; a watching tap gets a copy of
    // what the receive tick takes for the view.
    virtual void LinkReceived(QByteArrayView Bytes) = 0;
    // The link in use closed, or its peer or device went away.
    virtual void LinkGone() = 0;
};
