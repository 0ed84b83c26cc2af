#pragma once
// The program's command line: a link to open at start without the connection
// dialog, its settings, and a file to log to. Parsing reads nothing and
// prints nothing; the caller decides what to show and how to exit.

#include "session/connection_request.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct TCommandLine {
    enum class Action { Run, Help, Version, Error };
    enum class Link { None, Serial, Client, Server };

    Action action = Action::Run;
    QString error; // Action::Error: what is wrong, as one sentence for the user

    Link link = Link::None;
    int port = 0;   // n of COMn (--port); 0 while a --device waits to be mapped
    QString device; // --device, as given
    // Serial settings given; the dialog's list positions.
    std::optional<int> baud, parityIndex, dataBitsIndex, stopBitsIndex, flowIndex;
    QByteArray host;          // --connect
    int tcpPort = 0;          // --connect's or --listen's port
    QString logFile;          // --log
    bool newInstance = false; // --new-instance: a program of its own, whatever runs

    // The further links, one window each, when several are given: each
    // holds its link and the serial settings, nothing else. The first link
    // is the one above.
    std::vector<TCommandLine> more;
};

// The program's arguments as text: a path keeps its bytes, UTF-8 or not,
// whatever the locale (DecodeFileName).
QStringList CommandLineArguments(int argc, const char* const* argv);

// arguments: the program's name, then its arguments. Every value is checked
// here, so a link that is asked for is one the dialog could be given.
TCommandLine ParseCommandLine(const QStringList& arguments);

// The dialog's fields as the command line leaves them: the page and the
// settings of the link it names, everything else as Fields had it. Without
// a link, Fields unchanged.
TConnectionRequest LinkRequest(const TCommandLine& Line, TConnectionRequest Fields);

// What --help and --version print, each ending in a newline.
QString CommandLineHelp();
QString CommandLineVersion();
