#include "session/link_session.h"

#include "platform/base/conversions.h"
#include "platform/base/exceptions.h"
#include "platform/comm/own_ports.h"
#include "platform/comm/types.h"
#include "serial/serial32.h"
#include "session/line_choice.h"
#include "session/session_log.h"

#include <QTimer>
#include <algorithm>

namespace {

// Counters add without overflow checks: past the largest value they wrap.
int32_t wrappingAdd(int32_t a, int64_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}

const char* modeName(TConnectionMode mode) {
    switch (mode) {
    case cmRS232:
        return "RS232";
    case cmTCPClient:
        return "TCP client";
    case cmTCPServer:
        return "TCP server";
    default:
        return "none";
    }
}

} // namespace

TLinkSession::TLinkSession(QObject* parent)
    : QObject(parent), FSerial(new TSerial32(this)),
      FControlSocket(new TControlSocket(this, this, SocketDataReceived)) {
    FControlSocket->SetOnStatus(SocketStatusChanged);
    // The link reads no more than the ring can hold, so no byte is ever
    // overwritten; TCP holds the peer back until the next tick makes room.
    FControlSocket->SetReceiveRoom([this] { return rxRoom(); });
    FControlSocket->SetOnClientsRefused(
        [this] { emit ClientsRefused(FControlSocket->ClientLimit()); });
    // A line setting the device refused: the port stays open with what it
    // took, and the connect says so. So does a remote port whose server
    // takes no settings at all: it goes on as a plain link.
    FSerial->SetOnError([this](QObject*) {
        if (!FSerial->Active()) return;
        const CommErrorInfo& cause = FSerial->ErrorCause();
        if (cause.code == ERROR_INVALID_PARAMETER)
            FLineRefused = QStringLiteral("COM%1 ").arg(FSerial->Port()) + cause.text;
        else if (cause.code == ERROR_NOT_SUPPORTED)
            FLineRefused = cause.text;
    });
    FWatch = new QTimer(this);
    FWatch->setInterval(WatchMs);
    connect(FWatch, &QTimer::timeout, this, [this] { watchSerial(); });
}

TLinkSession::~TLinkSession() {
    // No report from the closing link reaches anyone any more.
    FControlSocket->SetOnStatus(nullptr);
    FControlSocket.reset();
    delete FSerial;
}

TOpenResult TLinkSession::Open(const TConnectionRequest& Request) {
    qCDebug(lcSession) << "open: page" << Request.page << "- closing" << modeName(FConnectionMode)
                       << "first";
    FinishSending();
    FConnectionMode = cmNone;
    tapGone();
    forgetLostPort();
    FSerial->SetActive(false);
    FControlSocket->Close();
    if (Request.page == 0) return openSerial(Request);
    if (Request.page == 1) {
        openTcp(Request);
        return TOpenResult::Opened;
    }
    qCDebug(lcSession) << "open: no page shown, nothing opened";
    return TOpenResult::NoPage;
}

TOpenResult TLinkSession::openSerial(const TConnectionRequest& Request) {
    TSerial32& serial = *FSerial;
    // Any failure in here is one message; what was set before it stays set.
    try {
        const int32_t port = StrToInt(Request.portText);
        // Only COM1 to COM9 lead to a device; beyond the component's numbers a
        // port would even wrap round (257 to COM1) and open one the user did
        // not ask for.
        if (port < 1 || port > 9) {
            qCDebug(lcSession) << "open RS232: there is no port" << port;
            return TOpenResult::NoSuchPort;
        }
        serial.SetPort(sPorts(port));
        const int32_t rate = StrToInt(Request.baudText);
        FBaudRate = rate;
        // Any rate from 1 up goes to the device; one it does not take is
        // said after the open (LineRefused). 0 or less is no rate at all.
        if (serial.SetBaudRate(rate) != 0) {
            qCDebug(lcSession) << "open RS232: there is no rate" << rate;
            return TOpenResult::BadParameters;
        }
        if (const int p = Request.parityIndex; p >= 0 && p <= 4) serial.SetParity(eParity(p));
        serial.SetDataBits(Request.dataBitsIndex == 0 ? d7bit : d8bit);
        serial.SetStopBits(Request.stopBitsIndex == 0 ? st1bit : st2bit);
        if (const int f = Request.flowIndex; f >= 0 && f <= 3) serial.SetFlowMode(eFlowControl(f));
        const TLineChoice lines = ReadLineChoice(serial.Port());
        serial.SetDtrOn(lines.dtr);
        serial.SetRtsOn(lines.rts);
        serial.SetNotifyErrors(neEvent);
        serial.SetOnRxData([this](QObject* sender) {
            feedTap(); // a transfer answers as the bytes arrive
            emit SerialRxData(sender);
        });
        activateSerial();
    } catch (const Exception& e) {
        qCDebug(lcSession).noquote() << "open RS232 failed:" << e.Message();
        return TOpenResult::BadParameters;
    } catch (const std::exception& e) {
        qCDebug(lcSession) << "open RS232 failed:" << e.what();
        return TOpenResult::BadParameters;
    } catch (...) {
        qCDebug(lcSession) << "open RS232 failed: an unknown error";
        return TOpenResult::BadParameters;
    }
    if (!serial.Active()) {
        qCDebug(lcSession).nospace().noquote()
            << "open RS232: COM" << serial.Port()
            << " did not open: " << serial.ErrorCause().describe();
        return TOpenResult::PortNotOpened;
    }
    FConnectionMode = cmRS232;
    FWatch->start();
    qCDebug(lcSession).nospace() << "opened RS232: COM" << serial.Port() << " at " << serial.Baud()
                                 << " baud, parity " << int(serial.Parity()) << ", data bits "
                                 << (serial.DataBits() == d7bit ? 7 : 8) << ", stop bits "
                                 << (serial.StopBits() == st1bit ? 1 : 2) << ", flow control "
                                 << int(serial.FlowMode());
    return TOpenResult::Opened;
}

void TLinkSession::activateSerial() {
    // Another window of this program that asks for the port learns whose it is.
    const comm::PortOpener opener(FOwnerName);
    FLineRefused.clear();
    FSerial->SetActive(true);
    if (!FLineRefused.isEmpty()) qCDebug(lcSession).noquote() << "open RS232:" << FLineRefused;
}

void TLinkSession::SetDtr(bool Raised) {
    FSerial->SetDtrOn(Raised);
    rememberLines();
}

void TLinkSession::SetRts(bool Raised) {
    FSerial->SetRtsOn(Raised);
    rememberLines();
}

void TLinkSession::rememberLines() {
    WriteLineChoice(FSerial->Port(), {FSerial->DtrOn(), FSerial->RtsOn()});
}

void TLinkSession::SetReconnect(bool Value) {
    FReconnect = Value;
    qCDebug(lcSession) << "reconnecting a lost serial port:" << (Value ? "on" : "off");
    if (FLostPort && Value) FWatch->start();
}

void TLinkSession::forgetLostPort() {
    FLostPort = 0;
    FSerialLeft.clear();
    FSerialWatched.clear();
    FWatch->stop();
}

void TLinkSession::watchSerial() {
    if (FConnectionMode == cmRS232) {
        const bool lost = FSerial->Lost();
        reportSendLoss(lost); // what waited to be sent goes with the device
        if (!lost) return;
        // Gone: what it sent before waits for the next tick; the port is
        // closed and sends go nowhere until it is back.
        FSerialLeft += takeSerial();
        FLostPort = FSerial->Port();
        const QString device = FSerial->DevicePath();
        qCDebug(lcSession).noquote()
            << "RS232: COM" + QString::number(FLostPort) << "lost:" << device;
        FSerial->SetActive(false);
        FConnectionMode = cmNone;
        if (!FReconnect) FWatch->stop();
        tapGone();
        emit SerialLost(FLostPort, device);
        return;
    }
    if (!FLostPort || !FReconnect || FSerial->Port() != FLostPort) {
        FWatch->stop();
        return;
    }
    // Tried quietly until it opens: a device that is not back yet fails.
    activateSerial();
    if (!FSerial->Active()) return;
    qCDebug(lcSession) << "RS232: COM" << FLostPort << "is back";
    FLostPort = 0;
    FConnectionMode = cmRS232;
    emit SerialReturned();
}

void TLinkSession::openTcp(const TConnectionRequest& Request) {
    // Not guarded: a port text that is no number throws before anything is
    // connected, and goes on to the caller once it is logged.
    try {
        if (Request.client) {
            const int32_t port = StrToInt(Request.clientPort);
            FControlSocket->ConnectTo(Request.clientAddress, port);
            FConnectionMode = cmTCPClient;
            FTCPAddress = Request.clientAddress;
            FTCPPort = Request.clientPort;
            if (Request.clientAddress.isEmpty())
                qCDebug(lcSession) << "TCP client without an address - the link stays idle";
            else
                qCDebug(lcSession)
                    << "opened TCP client of" << Request.clientAddress << "port" << port;
        } else {
            const int32_t port = StrToInt(Request.serverPort);
            if (FControlSocket->Listen(port) != 0) { // the dialog still closes
                qCDebug(lcSession).noquote()
                    << "TCP server cannot listen on port" << port << "-"
                    << FControlSocket->ErrorCause().text << "- the link stays idle";
                emit ListenFailed(port, FControlSocket->ErrorCause().text);
            } else {
                qCDebug(lcSession)
                    << "opened TCP server on port" << FControlSocket->ListeningPort();
            }
            FConnectionMode = cmTCPServer;
        }
    } catch (const Exception& e) {
        qCDebug(lcSession).noquote() << "open TCP failed:" << e.Message();
        throw;
    }
}

void TLinkSession::Close() {
    qCDebug(lcSession) << "close:" << modeName(FConnectionMode);
    FinishSending();
    tapGone();
    forgetLostPort();
    FSerial->SetActive(false);
    FControlSocket->Close();
    FConnectionMode = cmNone;
}

QByteArray TLinkSession::TakeReceived(int32_t Limit) {
    QByteArray batch;
    if (FTap && FTapTakes) {
        feedTap(); // a receive event that did not come
        return batch;
    }
    switch (FConnectionMode) {
    case cmRS232:
        // What a watching tap has seen already goes first.
        batch = FSerialWatched.left(std::max(Limit, 0));
        FSerialWatched.remove(0, batch.size());
        if (batch.size() < Limit) {
            const QByteArray more = takeSerial(Limit - int32_t(batch.size()));
            if (FTap && !more.isEmpty()) FTap->LinkReceived(more);
            batch += more;
        }
        break;
    case cmTCPClient:
    case cmTCPServer: {
        if (FRxRing.Empty() || Limit <= 0) break;
        batch.resize(qsizetype(std::min(FRxRing.Waiting(), size_t(Limit))));
        FRxRing.Read(batch.data(), size_t(batch.size()));
        // The ring has room again: the link reads on once this tick is over
        // (its receive callback never runs inside a tick).
        if (!FResumePosted) {
            FResumePosted = true;
            QTimer::singleShot(0, this, [this] {
                FResumePosted = false;
                FControlSocket->ResumeReading();
            });
        }
        break;
    }
    default:
        // the last words of a lost serial device
        batch = FSerialLeft.left(std::max(Limit, 0));
        FSerialLeft.remove(0, batch.size());
        break;
    }
    FRxCount = wrappingAdd(FRxCount, batch.size());
    return batch;
}

void TLinkSession::SetTap(TLinkTap* Tap, bool Takes) {
    FTap = Tap;
    FTapTakes = Tap && Takes;
    qCDebug(lcSession) << (Tap ? (Takes ? "a tap takes what arrives" : "a tap watches what arrives")
                               : "the tap is gone");
    if (FTapTakes) feedTap();
    // A link held back by a full ring reads on into the tap, or into the
    // ring again once the tap has gone.
    QTimer::singleShot(0, this, [this] { FControlSocket->ResumeReading(); });
}

void TLinkSession::feedTap() {
    if (!FTap) return;
    if (!FTapTakes) {
        // A watching tap sees serial bytes as they arrive too; the tick
        // takes them for the view from where they wait.
        if (FConnectionMode != cmRS232) return;
        const QByteArray more = takeSerial();
        if (more.isEmpty()) return;
        FSerialWatched += more;
        FTap->LinkReceived(more);
        return;
    }
    QByteArray bytes;
    if (FConnectionMode == cmRS232) {
        bytes = takeSerial();
    } else if (!FRxRing.Empty()) {
        bytes.resize(qsizetype(FRxRing.Waiting()));
        FRxRing.Read(bytes.data(), size_t(bytes.size()));
    }
    if (bytes.isEmpty()) return;
    FRxCount = wrappingAdd(FRxCount, bytes.size());
    FTap->LinkReceived(bytes);
}

void TLinkSession::tapGone() {
    if (TLinkTap* tap = FTap) tap->LinkGone();
}

QByteArray TLinkSession::takeSerial(int32_t Limit) {
    QByteArray batch;
    if (!FSerial->Active()) return batch;
    const int32_t n = std::min(FSerial->RxWaiting(), Limit);
    CountLineError(); // what this look at the port found, before the next one
    if (n <= 0) return batch;
    batch = QByteArray(n, '\0'); // a read that delivers nothing leaves its 0
    auto* bytes = reinterpret_cast<uint8_t*>(batch.data());
    for (int32_t i = 0; i < n; ++i)
        FSerial->ReadByte(bytes[i]);
    return batch;
}

bool TLinkSession::TransmitText(const QByteArray& Text) {
    bool taken = true;
    switch (FConnectionMode) {
    case cmRS232:
        sendSerial(Text);
        break;
    case cmTCPClient:
    case cmTCPServer:
        taken = FControlSocket->SendText(Text) >= 0;
        if (!taken)
            qCDebug(lcSession) << "transmit:" << Text.size() << "bytes, no peer to take them";
        break;
    default:
        break;
    }
    FTxCount = wrappingAdd(FTxCount, Text.size());
    return taken;
}

void TLinkSession::ResetCounters() {
    FRxCount = 0;
    FTxCount = 0;
    FErrorCount = 0;
    const bool discarded = !FRxRing.Empty();
    FRxRing.Clear(); // what arrived while the dialog was open is not shown
    // A link that stopped at a full ring would otherwise wait for bytes that
    // are already there.
    if (discarded) QTimer::singleShot(0, this, [this] { FControlSocket->ResumeReading(); });
}

void TLinkSession::CountLineError() {
    // Each look at the port that found errors counts once, whether the
    // receive event or the tick took it, and however many looks came since.
    if (const uint32_t found = FSerial->TakeLineErrors()) {
        FErrorCount = wrappingAdd(FErrorCount, found);
        qCDebug(lcSession) << "serial line errors:" << found << "- last flags"
                           << FSerial->ErrorCode();
    }
}

int64_t TLinkSession::rxRoom() const {
    // A taking tap takes each block as it comes.
    if (FTap && FTapTakes) return 1 << 20;
    // Equal indices mean an empty ring, so one place always stays free.
    return int64_t(FRxRing.Room()) - 1;
}

TStatusInput TLinkSession::StatusInput() const {
    TStatusInput in;
    in.mode = FConnectionMode;
    in.serialActive = FSerial->Active();
    in.serialLostPort = FLostPort;
    in.serialDtr = FSerial->DtrDriven() ? -1 : int(FSerial->DtrOn());
    in.serialRts = FSerial->RtsDriven() ? -1 : int(FSerial->RtsOn());
    in.serialPort = FSerial->Port();
    in.serialParity = int(FSerial->Parity());
    in.serialSevenBits = FSerial->DataBits() == d7bit;
    in.serialTwoStopBits = FSerial->StopBits() != st1bit;
    in.baudRate = FBaudRate;
    in.tcpAddress = FTCPAddress;
    in.tcpPort = FTCPPort;
    in.tcpConnected = FControlSocket->IsConnected();
    in.txCount = FTxCount;
    in.rxCount = FRxCount;
    in.errorCount = FErrorCount;
    return in;
}

TConnectionTextInput TLinkSession::ConnectionTextInput(const TConnectionRequest& Fields) const {
    TConnectionTextInput in;
    in.mode = FConnectionMode;
    in.portText = Fields.portText;
    in.baudRate = FBaudRate;
    in.parityIndex = Fields.parityIndex;
    in.dataBitsIndex = Fields.dataBitsIndex;
    in.stopBitsIndex = Fields.stopBitsIndex;
    if (FConnectionMode == cmTCPClient || FConnectionMode == cmTCPServer)
        FControlSocket->GetPeer(in.host, in.address);
    in.tcpPort = FTCPPort;
    return in;
}

void SocketDataReceived(void* UserData, const char* Data, int32_t Count) {
    auto* session = static_cast<TLinkSession*>(UserData);
    if (!session || Count <= 0) return;
    if (session->FTap && session->FTapTakes) {
        session->FRxCount = wrappingAdd(session->FRxCount, Count);
        session->FTap->LinkReceived(QByteArrayView(Data, Count));
        return;
    }
    // The link never hands over more than the room it was given.
    const size_t taken = session->FRxRing.Write(Data, size_t(Count));
    if (taken < size_t(Count))
        qCDebug(lcSession) << "receive ring full:" << Count - int64_t(taken) << "bytes dropped";
    if (session->FTap) session->FTap->LinkReceived(QByteArrayView(Data, Count));
}

void SocketStatusChanged(void* UserData, TLinkEvent Event) {
    auto* session = static_cast<TLinkSession*>(UserData);
    if (!session) return;
    if (lcSession().isDebugEnabled()) {
        static const char* const names[] = {"listening", "connecting", "connected", "disconnected"};
        QByteArray host, address;
        session->FControlSocket->GetPeer(host, address);
        qCDebug(lcSession) << "link event:" << (Event <= leDisconnected ? names[Event] : "unknown")
                           << "- peer" << host << address << "- mode"
                           << modeName(session->FConnectionMode);
    }
    if (Event == leDisconnected) session->tapGone();
    emit session->LinkReport(Event);
}
