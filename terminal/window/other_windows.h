#pragma once
// What the main window asks of the other windows. app/ hands it over once
// they exist; the main window reaches them through nothing else.

#include "session/connection_request.h"
#include "terminal/core/received_lines.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TIniFile;
class TReceivePacing;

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

    // ---- The program's other main windows; any of these may be unset ----
    // File > New Window: another main window with a profile of its own.
    std::function<void()> NewWindow;
    // The Window menu: every main window's caption in their order, the
    // index of this one, and bringing one of them to the front.
    std::function<QStringList()> WindowCaptions;
    std::function<int()> WindowIndex;
    std::function<void(int Index)> ShowWindow;
    // Window > Rename Profile...; unset for the program's first window,
    // whose files are the program's own.
    std::function<void()> RenameProfile;
    // File > Exit: every main window closes, and the program ends; unset,
    // this window closes.
    std::function<void()> ExitProgram;
    // Window > Merged View.
    std::function<void()> ShowMerged;
    // Just before the window writes its files at close (a profile not yet
    // named gets its name here), and once it has closed.
    std::function<void()> Saving;
    std::function<void()> Closed;
    // The lines the view completed since the last hand-over, in their order,
    // for the merged view.
    std::function<void(const QList<QByteArray>& Lines)> LinesWritten;
    // The time every main window's receive ticks share; unset, the window
    // keeps its own.
    std::shared_ptr<TReceivePacing> ReceivePacing;
};
