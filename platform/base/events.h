#pragma once
// TNotifyEvent: a callback bound to an object that takes the sender.
// Empty means unassigned.

#include <functional>

class QObject;

using TNotifyEvent = std::function<void(QObject* Sender)>;
