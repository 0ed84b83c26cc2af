#pragma once
// Inside the socket layer: how the components deliver their events. Not for
// callers of the components.

#include "platform/sockets/sockets.h"

#include <QString>

class QHostInfo;

// Runs the handler, if any, through the standard exception handler.
void DeliverNotify(const TSocketNotifyEvent& Handler, QObject* Sender, TCustomWinSocket* Socket);

// Runs the error handler, if any, with a non-zero error code and Cause as
// LastSocketError; when no handler takes the code back to 0, shows the
// layer's own error box with the cause's text.
void DeliverError(const TSocketErrorEvent& Handler, QObject* Sender, TCustomWinSocket* Socket,
                  TErrorEvent ErrorEvent, const SocketErrorInfo& Cause);

// Looks Name up (a host name, or an address for its name) in the background;
// Answer runs from the event loop unless Receiver is gone by then.
void LookUpHost(const QString& Name, QObject* Receiver,
                std::function<void(const QHostInfo&)> Answer);
