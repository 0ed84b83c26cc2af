#pragma once
// What the main window asks of the other windows. app/ hands it over once
// they exist; the main window reaches them through nothing else.

#include "session/connection_request.h"
#include "terminal/core/received_lines.h"

#include <QByteArray>
#include <functional>
#include <vector>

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
    // View > Plot: the plot window, made on first use.
    std::function<void()> ShowPlot;
    // The received lines the view completed since the last hand-over, once
    // the plot has been shown, and how many lines a flood made it pass over.
    std::function<void(const std::vector<TReceivedLine>&, qint64 PassedOver)> PlotLines;
    // The link in use, as the caption shows it, at every status refresh.
    std::function<void(bool InUse, const QByteArray& Description)> LinkShown;
};
