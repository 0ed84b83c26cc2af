#pragma once
// What the main window asks of the other windows. app/ hands it over once
// they exist; the main window reaches them through nothing else.

#include "session/connection_request.h"

#include <functional>

class TIniFile;

struct TOtherWindows {
    // The connection dialog, modally: mrOk once it has opened a link.
    std::function<int()> ShowConnect;
    // The dialog's fields as they stand now, edited or not.
    std::function<TConnectionRequest()> ConnectFields;
    // The dialog's "Connection" section, key by key in its order.
    std::function<void(TIniFile&)> WriteConnectSettings;
    std::function<void()> ShowHelp;
    std::function<void()> ShowAbout;
};
