/*
 * Runs one transfer at a time between a session's link, a protocol engine and files on disk. A
 * start checks the link and the files, then hands a new engine to begin, which lets it see the
 * link's bytes. Bytes received, the timer, a cancel and a lost link each go to the engine and then
 * to pump, which sends its output, rearms the timer or ends the transfer. While receiving, the
 * engine calls back into BeginFile, WriteFile and EndFile. FBusy marks such a call in progress, so
 * that events arriving inside it are held back rather than entering the engine twice.
 */
#include "transfer/file_transfer.h"

#include "platform/base/exceptions.h"
#include "platform/files/file_names.h"
#include "serial/serial32.h"
#include "session/link_session.h"
#include "session/session_log.h"
#include "transfer/transfer_text.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

// Names the user knows, joined.
QByteArray joined(const QStringList& Names) {
    QByteArray text;
    for (const QString& n : Names)
        text += (text.isEmpty() ? "" : ", ") + EncodeFileName(n);
    return text;
}

} // namespace

TFileTransfer::TFileTransfer(TLinkSession& Session, QObject* Parent)
    : QObject(Parent), FSession(Session), FTimer(new QTimer(this)) {
    // Fires once per deadline; pump arms it anew after each engine call, since the next deadline
    // depends on what the engine just did.
    FTimer->setSingleShot(true);
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer, &QTimer::timeout, this, [this] { tick(); });
    // The serial port's receive event does not come when it falls together
    // with its transmit-empty event; the view's tick would find the bytes
    // within 20 ms, a block's answer is found sooner this way.
    FPoll = new QTimer(this);
    FPoll->setInterval(PollMs);
    FPoll->setTimerType(Qt::PreciseTimer);
    connect(FPoll, &QTimer::timeout, this, [this] {
        // Not while FBusy: the engine could not take the bytes yet, and they would only pile up in
        // FPending.
        if (Running() && !FBusy) FSession.TakeReceived(0); // hands what waits to the tap
    });
}

// Sends the engine's last output directly instead of through pump, which would go on to end and
// emit signals from an object being destroyed.
TFileTransfer::~TFileTransfer() {
    if (Running()) {
        FEngine->Cancel();
        const QByteArray out = FEngine->TakeOutput();
        if (!out.isEmpty() && !FGone) FSession.TransmitText(out);
        dropPartial();
    }
    // The session holds a plain pointer to this object, so it must be taken back before the object
    // goes.
    if (FSession.Tap() == this) FSession.SetTap(nullptr, false);
}

void TFileTransfer::checkLink() const {
    switch (FSession.ConnectionMode()) {
    case cmRS232:
        return;
    case cmTCPClient:
    case cmTCPServer:
        if (FSession.ControlSocket()->IsConnected()) return;
        throw Exception(QStringLiteral("No peer is connected to take a transfer"));
    default:
        throw Exception(QStringLiteral("Not connected: connect first, then start the transfer"));
    }
}

void TFileTransfer::StartSend(const TSendRequest& Request) {
    if (Running()) throw Exception(QStringLiteral("A transfer is running already"));
    checkLink();
    if (Request.paths.isEmpty()) throw Exception(QStringLiteral("No file to send"));
    QList<std::shared_ptr<QFile>> files;
    QList<TSendFile> sendFiles;
    QStringList names;
    QStringList paths = Request.paths;
    // Plain text is cut to one file as well as XMODEM; further paths are neither opened nor
    // checked.
    if (Request.protocol != TTransferProtocol::Ymodem) paths = paths.mid(0, 1);
    // Every file is opened before any member changes, so one that cannot be opened here leaves the
    // names and results of the previous transfer readable.
    for (const QString& path : paths) {
        auto file = std::make_shared<QFile>(path);
        if (!QFileInfo(path).isFile() || !file->open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Cannot open file ") + path);
        const QFileInfo info(path);
        TSendFile f;
        f.name = EncodeFileName(info.fileName());
        f.size = file->size();
        f.modifiedSecs = info.lastModified().toSecsSinceEpoch();
        // A bare pointer: FSendFiles shares ownership of the QFile and keeps it open until end
        // clears the list.
        f.data = file.get();
        sendFiles.append(f);
        files.append(file);
        names.append(info.fileName());
    }
    FSending = true;
    FProtocol = Request.protocol;
    FSendFiles = files;
    FNames = names;
    FStored.clear();
    FPartKept.clear();
    if (Request.protocol == TTransferProtocol::Plain) {
        TPlainPacing pacing = Request.pacing;
        // No faster than the serial line, so that its send queue stays short.
        if (FSession.ConnectionMode() == cmRS232 && pacing.bytesPerSecond == 0)
            pacing.bytesPerSecond = std::max(FSession.Serial()->Baud() / 10, 30);
        QByteArray data = files.front()->readAll();
        if (files.front()->error() != QFileDevice::NoError)
            throw EFOpenError(QStringLiteral("Cannot open file ") + paths.front());
        begin(std::make_unique<TPlainSender>(std::move(data), pacing, sendFiles.front().name),
              false);
        return;
    }
    begin(std::make_unique<TBlockSender>(Request.protocol, sendFiles, SendTimes), true);
}

void TFileTransfer::StartReceive(const TReceiveRequest& Request) {
    if (Running()) throw Exception(QStringLiteral("A transfer is running already"));
    checkLink();
    if (!QFileInfo(Request.folder).isDir())
        throw Exception(QStringLiteral("No such folder: ") + Request.folder);
    FSending = false;
    // Any protocol other than YMODEM is received as XMODEM, so FProtocol may differ from the
    // request's.
    FProtocol = Request.protocol == TTransferProtocol::Ymodem ? TTransferProtocol::Ymodem
                                                              : TTransferProtocol::Xmodem;
    FReceive = Request;
    FNames.clear();
    FStored.clear();
    FPartKept.clear();
    FSendFiles.clear();
    begin(std::make_unique<TBlockReceiver>(FProtocol, static_cast<TReceiveSink&>(*this),
                                           ReceiveTimes),
          true);
}

// The clock must start before the first now(), and the engine must be in place before StartLine
// asks for its progress. An XMODEM receive creates its file inside Start; if that fails, the pump
// at the bottom ends the transfer, and Finished is emitted before StartReceive returns.
void TFileTransfer::begin(std::unique_ptr<TTransferEngine> Engine, bool Takes) {
    FEngine = std::move(Engine);
    FGone = false;
    FEnded = false;
    FPending.clear();
    FFileError.clear();
    FElapsedMs = -1;
    FLastProgress = -1;
    FClock.start();
    qCDebug(lcSession).noquote() << "transfer:" << StartLine();
    ++FBusy;
    FEngine->Start(now());
    --FBusy;
    // What waited for the tick is the first the engine sees.
    FSession.SetTap(this, Takes);
    if (Takes && FSession.ConnectionMode() == cmRS232) FPoll->start();
    pump();
}

// While a question box is open inside an engine call, pump returns at once; the pump that follows
// that outer call sends the output and ends the transfer.
void TFileTransfer::Cancel() {
    if (!Running()) return;
    FEngine->Cancel();
    pump();
}

void TFileTransfer::LinkReceived(QByteArrayView Bytes) {
    if (!Running()) return;
    if (FBusy) { // a box is open inside the engine's call
        FPending += Bytes;
        return;
    }
    ++FBusy;
    FEngine->Received(Bytes, now());
    --FBusy;
    pump();
}

void TFileTransfer::LinkGone() {
    // Remembered even when nothing runs; begin clears it. While set, nothing more is transmitted.
    FGone = true;
    if (!Running()) return;
    FEngine->LinkLost();
    if (!FBusy) pump();
}

void TFileTransfer::tick() {
    if (!Running() || FBusy) return;
    ++FBusy;
    FEngine->Tick(now());
    --FBusy;
    pump();
}

void TFileTransfer::pump() {
    if (!FEngine || FBusy) return;
    while (!FPending.isEmpty() && !FEngine->Finished()) {
        // Emptied before the call, so that bytes arriving during it collect afresh and are taken
        // by the next round of the loop.
        const QByteArray pending = std::exchange(FPending, QByteArray());
        ++FBusy;
        FEngine->Received(pending, now());
        --FBusy;
    }
    // Taken before the check for the end, because a finished engine may still have a last ACK or
    // cancel to send.
    const QByteArray out = FEngine->TakeOutput();
    if (!out.isEmpty() && !FGone && !FSession.TransmitText(out)) {
        // A TCP link whose peer has gone between two events.
        FEngine->LinkLost();
    }
    if (FEngine->Finished()) {
        if (!FEnded) end();
        return;
    }
    const int64_t deadline = FEngine->NextDeadline();
    if (deadline >= 0)
        FTimer->start(int(std::clamp<int64_t>(deadline - now(), 0, 1 << 30)));
    else
        FTimer->stop();
    const int64_t t = now();
    if (FLastProgress < 0 || t - FLastProgress >= ProgressMs) {
        FLastProgress = t;
        emit Progressed();
    }
}

// The order matters: the elapsed time is fixed and dropPartial has set FPartKept before EndLine
// reports both. The engine is kept, so Progress, Error and EndLine still answer afterwards, until
// the next begin replaces it.
void TFileTransfer::end() {
    FEnded = true;
    FTimer->stop();
    FPoll->stop();
    FElapsedMs = FClock.elapsed();
    if (FSession.Tap() == this) FSession.SetTap(nullptr, false);
    if (FEngine->Error() != TTransferError::None) dropPartial();
    FSendFiles.clear();
    qCDebug(lcSession).noquote() << "transfer:" << EndLine();
    emit Progressed();
    emit Finished();
}

// Returning false makes the receiver cancel the transfer with FFileError as the detail.
bool TFileTransfer::BeginFile(const QByteArray& Name, int64_t) {
    QString target;
    if (Name.isEmpty()) {
        target = QDir(FReceive.folder).filePath(FReceive.xmodemName);
        FReplace = true; // asked before the transfer began
    } else {
        target = QDir(FReceive.folder).filePath(DecodeFileName(CleanReceivedName(Name)));
        FReplace = false;
        // A leftover name.part counts as taken too, since opening it with Truncate below would
        // wipe what an earlier transfer kept.
        if (QFileInfo::exists(target) || QFileInfo::exists(target + ".part")) {
            // The engine waits for the answer; what arrives meanwhile waits too.
            FReplace = AskReplace && AskReplace(target);
            if (!FReplace) target = freeName(target);
        }
    }
    FTarget = target;
    FNames.append(QFileInfo(target).fileName());
    FOut.setFileName(target + ".part");
    if (!FOut.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FFileError = "Cannot create file " + FOut.fileName() + ": " + FOut.errorString();
        return false;
    }
    return true;
}

// Puts a number before the last suffix only: with "log.tar.gz" taken it tries "log.tar (2).gz",
// then "log.tar (3).gz". A name without a suffix, "README", becomes "README (2)".
QString TFileTransfer::freeName(const QString& Path) const {
    const QFileInfo info(Path);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate =
            info.dir().filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
        if (!QFileInfo::exists(candidate) && !QFileInfo::exists(candidate + ".part"))
            return candidate;
    }
}

// A short write counts as a failure. QFile buffers, so a full disk may show only at the flush in
// EndFile.
bool TFileTransfer::WriteFile(QByteArrayView Data) {
    if (FOut.write(Data.data(), Data.size()) == Data.size()) return true;
    FFileError = "Unable to write to " + FOut.fileName() + ": " + FOut.errorString();
    return false;
}

bool TFileTransfer::EndFile() {
    if (!FOut.flush()) {
        FFileError = "Unable to write to " + FOut.fileName() + ": " + FOut.errorString();
        return false;
    }
    FOut.close();
    // QFile::rename does not overwrite, so the old file has to go first. It is touched only now,
    // when its replacement is complete; a transfer that fails midway leaves it intact. Without
    // FReplace, a file that took the name meanwhile makes the rename fail.
    if (FReplace && QFileInfo::exists(FTarget)) QFile::remove(FTarget);
    if (!QFile::rename(FOut.fileName(), FTarget)) {
        FFileError = "Cannot create file " + FTarget;
        return false;
    }
    FStored.append(FTarget);
    return true;
}

void TFileTransfer::dropPartial() {
    // Not open when sending, before the first file or between two files of a batch: there is
    // nothing partial then.
    if (!FOut.isOpen()) return;
    // Closing writes out what is still buffered, so that the size tested next is the true one.
    FOut.close();
    // What came is kept for the user to look at; nothing at all is no file.
    if (FOut.size() > 0)
        FPartKept = FOut.fileName();
    else
        QFile::remove(FOut.fileName());
}

TTransferProgress TFileTransfer::Progress() const {
    return FEngine ? FEngine->Progress() : TTransferProgress();
}

TTransferError TFileTransfer::Error() const {
    return FEngine ? FEngine->Error() : TTransferError::None;
}

QByteArray TFileTransfer::StartLine() const {
    const QByteArray protocol = ProtocolName(FProtocol).toLatin1();
    if (!FSending) {
        if (FProtocol == TTransferProtocol::Ymodem)
            return "Receiving by YMODEM into " + EncodeFileName(FReceive.folder);
        return "Receiving " + EncodeFileName(QDir(FReceive.folder).filePath(FReceive.xmodemName)) +
               " by " + protocol;
    }
    const TTransferProgress p = Progress();
    QByteArray line = "Sending " + joined(FNames);
    line +=
        FProtocol == TTransferProtocol::Plain ? QByteArray(" as plain text") : " by " + protocol;
    line += " (" + QByteArray::number(qlonglong(p.bytesTotal)) + " bytes)";
    return line;
}

QByteArray TFileTransfer::EndLine() const {
    if (!FEngine) return QByteArray();
    const TTransferProgress p = Progress();
    const bool blocks = FProtocol != TTransferProtocol::Plain;
    const QByteArray how =
        blocks ? " by " + ProtocolName(FProtocol).toLatin1() : QByteArray(" as plain text");
    const QByteArray figures = TransferFigures(p, ElapsedMs(), blocks);
    if (FEngine->Error() == TTransferError::None) {
        if (FSending) return "Sent " + joined(FNames) + how + ": " + figures;
        // A YMODEM batch may end without announcing a file, which is a success with nothing
        // stored.
        const QByteArray names = FStored.isEmpty() ? QByteArray("no file") : joined(FNames);
        return "Received " + names + how + ": " + figures;
    }
    // A failed receive names no files here; the detail and the kept part follow, as in "(block 7
    // came where 5 was due)".
    QByteArray line = (FSending ? "Sending " + joined(FNames) : QByteArray("Receiving")) + how +
                      " failed: " + TransferErrorText(FEngine->Error(), FSending);
    if (!FEngine->ErrorDetail().isEmpty())
        line += " (" + EncodeFileName(FEngine->ErrorDetail()) + ")";
    line += " - " + figures;
    if (!FPartKept.isEmpty()) line += "; the part received is kept as " + EncodeFileName(FPartKept);
    return line;
}

QString TFileTransfer::FailureText() const {
    if (!FEngine || !FEngine->Finished()) return QString();
    const TTransferError e = FEngine->Error();
    if (e == TTransferError::None || e == TTransferError::Cancelled) return QString();
    // EndLine holds names as EncodeFileName made them, so the whole line is decoded the same way
    // back.
    return DecodeFileName(EndLine());
}
