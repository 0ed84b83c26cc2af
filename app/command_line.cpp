/*
 * Turns the program's arguments into a TCommandLine, and later one link of it into the fields of a
 * connection request. ParseCommandLine builds its parser with addOptions, reads the serial
 * settings, then the links, which take copies of those settings, and last checks that serial
 * settings have a serial link to go to. The readers share one Checked, so the first complaint
 * decides the message and the result then carries nothing but that error. LinkRequest lays a link
 * over the fields it is handed, changing only what the command line gave.
 */
#include "app/command_line.h"

#include "platform/files/file_names.h"

#include <QCommandLineParser>

#include <functional>
#include <limits>

namespace {

// A name's position here is what goes into the index fields of TCommandLine and from there into
// the connection request, so the order has to stay that of the dialog's lists.
const QStringList ParityNames = {"none", "odd", "even", "mark", "space"};
const QStringList FlowNames = {"none", "rts-cts", "dtr-dsr", "xon-xoff"};
// The names must be spelled as in addOptions. checkSerialSettings walks them in this order and
// names the first one it finds set.
const QStringList SerialOptions = {"baud", "parity", "data-bits", "stop-bits", "flow"};

// The dialog's options, in the order --help lists them.
void addOptions(QCommandLineParser& parser) {
    // "-port 3" reads as "--port 3", not as four one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Varnolt, a serial (RS232) and TCP/IP terminal for engineers.\n"
        "Without options the connection dialog opens at start. With --port, --device,\n"
        "--connect or --listen the link opens at once, without the dialog; a link that\n"
        "does not open is reported as the dialog reports it, then the dialog opens.\n"
        "Several links (--port, --device, --connect and --listen, each as often as\n"
        "needed) open one window each, in that order; the serial settings are for\n"
        "every serial link, --log for the first window.\n"
        "The options fill in the dialog's fields; fields not given keep what the\n"
        "settings file holds, and all of them are written back to it at close."));
    // The names are the keys the readers below pass to isSet and values. An entry with a third
    // string takes a value, and parsing fails when that value is missing; one without it is a
    // plain switch.
    parser.addOptions({
        {{"h", "help"}, QStringLiteral("Shows this help and exits.")},
        {"version", QStringLiteral("Shows the version and exits.")},
        {"port", QStringLiteral("Opens serial port COMn, n from 1 to 9."), "n"},
        {"device",
         QStringLiteral("Opens the serial device at path as the COM number that leads to it in "
                        "the [Ports] section of the settings file; a device that has none is "
                        "given the first number without an entry there. A serial port on "
                        "another machine, behind ser2net or another RFC 2217 server, is "
                        "rfc2217://host:port."),
         "path"},
        {"baud",
         QStringLiteral("Serial rate in baud, any the device takes, such as 9600, 115200 or "
                        "921600; one it does not take is named after the Connect line."),
         "rate"},
        {"parity", QStringLiteral("Serial parity: none, odd, even, mark or space."), "parity"},
        {"data-bits", QStringLiteral("Serial data bits: 7 or 8."), "bits"},
        {"stop-bits", QStringLiteral("Serial stop bits: 1 or 2."), "bits"},
        {"flow", QStringLiteral("Serial flow control: none, rts-cts, dtr-dsr or xon-xoff."),
         "flow"},
        {"connect",
         QStringLiteral("Connects to a TCP server: a host name or IPv4 address, and "
                        "a port from 1 to 65535."),
         "host:port"},
        {"listen",
         QStringLiteral("Listens as a TCP server on the port (1 to 65535), on every local IPv4 "
                        "address."),
         "port"},
        {"log",
         QStringLiteral("Logs every line of the terminal to the file as it is completed, as "
                        "File > Log to File does."),
         "file"},
        {"new-instance",
         QStringLiteral("Starts a program of its own even when Varnolt already runs from this "
                        "folder; otherwise the running one opens the windows asked for. While "
                        "the other program keeps the settings, this one's windows keep profiles "
                        "of their own.")},
    });
}

// A whole number from low to high, or nothing.
std::optional<int> wholeNumber(const QString& text, int low, int high) {
    // toInt reports text that is no number or does not fit an int, but it takes surrounding blanks
    // and a leading plus, so " 3" and "+3" are turned away by the further tests. Leading zeros
    // pass: "03" gives 3.
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < low || n > high || text.trimmed() != text || text.startsWith('+'))
        return std::nullopt;
    return n;
}

// Case does not matter, as the lists are in lower case: "RTS-CTS" gives 1 in FlowNames. An unknown
// name gives nothing.
std::optional<int> listPosition(const QStringList& names, const QString& text) {
    const qsizetype i = names.indexOf(text.toLower());
    return i < 0 ? std::nullopt : std::optional<int>(int(i));
}

// Parity also by its letter, as the status bar shows it (9600,N,8,1).
std::optional<int> parityPosition(const QString& text) {
    // The letters stand in the order of ParityNames, so "E" and "even" both give 2. Another single
    // letter goes on to the list, matches no name there and gives nothing.
    if (text.size() == 1) {
        const qsizetype i = QStringLiteral("noems").indexOf(text.toLower());
        if (i >= 0) return int(i);
    }
    return listPosition(ParityNames, text);
}

// Gathers the outcome of all the checks. Only the first message is kept, so the order in which
// ParseCommandLine runs its checks decides which one the user sees.
struct Checked {
    QString error;
    void fail(const QString& message) {
        if (error.isEmpty()) error = message;
    }
};

// "--name 'value': why", the shape of every message about a value.
QString badValue(const QString& name, const QString& value, const QString& why) {
    return QStringLiteral("--%1 '%2': %3").arg(name, value, why);
}

using Reader = std::function<std::optional<int>(const QString&)>;

// The option's value as read makes it, or a message saying why not.
void readOption(const QCommandLineParser& p, const QString& name, const Reader& read,
                const QString& why, std::optional<int>& into, Checked& c) {
    // An option not given leaves its field empty, which LinkRequest takes as "keep what the
    // dialog's field holds". That differs from a given 0, which is a list position.
    if (!p.isSet(name)) return;
    // When the option is given more than once, Qt returns the last value.
    const QString v = p.value(name);
    into = read(v);
    if (!into) c.fail(badValue(name, v, why));
}

Reader numberIn(int low, int high) {
    return [=](const QString& v) { return wholeNumber(v, low, high); };
}

// A number from low to high as its position in the list low, low + 1, ...
Reader numberPosition(int low, int high) {
    // "--data-bits 8" is read with low 7 and gives position 1; "--stop-bits 1" is read with low 1
    // and gives position 0.
    return [=](const QString& v) -> std::optional<int> {
        const auto n = wholeNumber(v, low, high);
        return n ? std::optional<int>(*n - low) : std::nullopt;
    };
}

// The serial settings: one set, for every serial link given.
void readSerial(const QCommandLineParser& p, TCommandLine& line, Checked& c) {
    // The rate is kept as the number itself, while the four settings after it become list
    // positions. Any positive int passes here; whether the device takes it shows only when the
    // link is opened.
    readOption(p, "baud", numberIn(1, std::numeric_limits<int>::max()),
               QStringLiteral("a rate is a whole number of baud, such as 9600 or 921600."),
               line.baud, c);
    readOption(p, "parity", parityPosition, QStringLiteral("none, odd, even, mark or space."),
               line.parityIndex, c);
    readOption(p, "data-bits", numberPosition(7, 8), QStringLiteral("7 or 8."), line.dataBitsIndex,
               c);
    readOption(p, "stop-bits", numberPosition(1, 2), QStringLiteral("1 or 2."), line.stopBitsIndex,
               c);
    readOption(
        p, "flow", [](const QString& v) { return listPosition(FlowNames, v); },
        QStringLiteral("none, rts-cts, dtr-dsr or xon-xoff."), line.flowIndex, c);
}

// Every link given, in the order: ports, devices, servers to connect to,
// ports to listen on. Each is one window.
std::vector<TCommandLine> readLinks(const QCommandLineParser& p, const TCommandLine& settings,
                                    Checked& c) {
    std::vector<TCommandLine> links;
    // Appends a link and returns a reference into the vector. The next call may move the elements,
    // so a caller must fill in its link before asking for another. Only serial links get the
    // serial settings; in the other kinds these stay empty.
    auto link = [&](TCommandLine::Link kind) -> TCommandLine& {
        TCommandLine one;
        one.link = kind;
        if (kind == TCommandLine::Link::Serial) {
            one.baud = settings.baud;
            one.parityIndex = settings.parityIndex;
            one.dataBitsIndex = settings.dataBitsIndex;
            one.stopBitsIndex = settings.stopBitsIndex;
            one.flowIndex = settings.flowIndex;
        }
        links.push_back(one);
        return links.back();
    };
    // Values come in the order they were given. A bad one does not stop the loop, but the message
    // it leaves makes ParseCommandLine drop every link at the end.
    for (const QString& v : p.values("port")) {
        const auto port = wholeNumber(v, 1, 9);
        if (!port)
            c.fail(badValue("port", v, QStringLiteral("a port is a number from 1 to 9.")));
        else
            link(TCommandLine::Link::Serial).port = *port;
    }
    // Only an empty path is refused here, since parsing looks at no files. The link's port stays 0
    // until the device has been mapped to a number.
    for (const QString& v : p.values("device")) {
        if (v.isEmpty())
            c.fail(QStringLiteral("--device: the path of a serial device is missing."));
        else
            link(TCommandLine::Link::Serial).device = v;
    }
    for (const QString& v : p.values("connect")) {
        const qsizetype colon = v.lastIndexOf(':');
        const auto port = colon < 0 ? std::nullopt : wholeNumber(v.mid(colon + 1), 1, 65535);
        if (colon <= 0 || !port) {
            c.fail(badValue("connect", v,
                            QStringLiteral("give a host and a port from 1 to 65535, as in "
                                           "192.168.1.20:23.")));
            continue;
        }
        TCommandLine& one = link(TCommandLine::Link::Client);
        one.host = v.left(colon).toLatin1();
        one.tcpPort = *port;
    }
    for (const QString& v : p.values("listen")) {
        const auto port = wholeNumber(v, 1, 65535);
        if (!port)
            c.fail(badValue("listen", v, QStringLiteral("a port is a number from 1 to 65535.")));
        else
            link(TCommandLine::Link::Server).tcpPort = *port;
    }
    return links;
}

// Serial settings only with a serial port.
void checkSerialSettings(const QCommandLineParser& p, const std::vector<TCommandLine>& links,
                         Checked& c) {
    // One serial link is enough to justify the settings. With "--port 12 --baud 9600" there is no
    // link either, but the complaint about the port was made first and is the one kept.
    for (const TCommandLine& one : links)
        if (one.link == TCommandLine::Link::Serial) return;
    for (const QString& name : SerialOptions)
        if (p.isSet(name)) {
            c.fail(QStringLiteral("--%1 is a serial setting: give --port or --device with it.")
                       .arg(name));
            return;
        }
}

} // namespace

// The program's name stays in front as the first entry, where the parser expects it and skips it.
QStringList CommandLineArguments(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << DecodeFileName(argv[i]);
    return arguments;
}

TCommandLine ParseCommandLine(const QStringList& arguments) {
    TCommandLine line;
    QCommandLineParser p;
    addOptions(p);
    // Unlike process(), parse() neither prints nor ends the program. An unknown option or a
    // missing value comes back as Qt's own error text.
    if (!p.parse(arguments)) {
        line.action = TCommandLine::Action::Error;
        line.error = p.errorText();
        return line;
    }
    // Help and version are answered before any value is checked, so "--help --port 99" still shows
    // the help. With both given, help wins.
    if (p.isSet("help")) {
        line.action = TCommandLine::Action::Help;
        return line;
    }
    if (p.isSet("version")) {
        line.action = TCommandLine::Action::Version;
        return line;
    }
    Checked c;
    if (!p.positionalArguments().isEmpty())
        c.fail(QStringLiteral("'%1': Varnolt takes options only.")
                   .arg(p.positionalArguments().constFirst()));
    TCommandLine settings;
    // Must come before readLinks, which copies these settings into each serial link.
    readSerial(p, settings, c);
    std::vector<TCommandLine> links = readLinks(p, settings, c);
    checkSerialSettings(p, links, c);
    if (!links.empty()) {
        // The first link becomes the line itself and the others go into more: with two ports and
        // one server, more holds two entries. The assignment replaces the whole of line, so
        // newInstance and logFile have to be set after it or they would be lost.
        line = links.front();
        line.more.assign(links.begin() + 1, links.end());
    }
    line.newInstance = p.isSet("new-instance");
    if (p.isSet("log")) {
        line.logFile = p.value("log");
        if (line.logFile.isEmpty()) c.fail(QStringLiteral("--log: the file's name is missing."));
    }
    // Starting from a fresh TCommandLine keeps a link that did pass its checks from travelling
    // along with the error.
    if (!c.error.isEmpty()) {
        line = TCommandLine();
        line.action = TCommandLine::Action::Error;
        line.error = c.error;
    }
    return line;
}

// Fields is a copy, changed and returned. A link given by --device must have its number by now, or
// the port text would read "0". For "--port 3 --baud 115200" the port and rate become "3" and
// "115200", while parity, data bits, stop bits and flow stay as they were.
TConnectionRequest LinkRequest(const TCommandLine& Line, TConnectionRequest Fields) {
    switch (Line.link) {
    case TCommandLine::Link::Serial:
        Fields.page = 0;
        Fields.portText = QByteArray::number(Line.port);
        if (Line.baud) Fields.baudText = QByteArray::number(*Line.baud);
        if (Line.parityIndex) Fields.parityIndex = *Line.parityIndex;
        if (Line.dataBitsIndex) Fields.dataBitsIndex = *Line.dataBitsIndex;
        if (Line.stopBitsIndex) Fields.stopBitsIndex = *Line.stopBitsIndex;
        if (Line.flowIndex) Fields.flowIndex = *Line.flowIndex;
        break;
    case TCommandLine::Link::Client:
        // Client and server share page 1 and are told apart by the client flag. Each has a port
        // field of its own, so setting one leaves the other's number untouched.
        Fields.page = 1;
        Fields.client = true;
        Fields.clientAddress = Line.host;
        Fields.clientPort = QByteArray::number(Line.tcpPort);
        break;
    case TCommandLine::Link::Server:
        Fields.page = 1;
        Fields.client = false;
        Fields.serverPort = QByteArray::number(Line.tcpPort);
        break;
    case TCommandLine::Link::None:
        break;
    }
    return Fields;
}

QString CommandLineHelp() {
    QCommandLineParser p;
    addOptions(p);
    // Qt names the program only when an application object exists; the help
    // is printed before there is one.
    QString text = p.helpText();
    // The count is the position of the first newline, so just the usage line is exchanged and its
    // line break stays.
    text.replace(0, text.indexOf('\n'), QStringLiteral("Usage: varnolt [options]"));
    return text + QStringLiteral("\nExit status:\n"
                                 "  0 once the program has run, 2 when an argument is not "
                                 "understood.\n");
}

// VARNOLT_VERSION is joined to the text by the compiler and so has to be defined as a string
// literal.
QString CommandLineVersion() {
    return QStringLiteral("varnolt " VARNOLT_VERSION "\n");
}
