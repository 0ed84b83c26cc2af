#pragma once
// One file transfer over the session's link: opens the files, runs the
// engine of the protocol on the bytes the link receives (taken as they
// arrive; a plain send only watches them, so the view still shows them) and
// on a timer of its own, sends what the engine gives through the session,
// and stores what it receives. A received file is written as name.part and
// renamed once complete; a partial one stays as name.part.

#include "transfer/block_receiver.h"
#include "transfer/block_sender.h"
#include "transfer/plain_sender.h"

#include "session/link_tap.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QTimer;
class TLinkSession;

struct TSendRequest {
    TTransferProtocol protocol = TTransferProtocol::Ymodem;
    QStringList paths; // XMODEM sends the first only
    TPlainPacing pacing;
};

struct TReceiveRequest {
    TTransferProtocol protocol = TTransferProtocol::Ymodem; // XMODEM or YMODEM
    QString folder;
    QString xmodemName; // XMODEM carries no name: the file to store
};

class TFileTransfer : public QObject, private TLinkTap, private TReceiveSink {
    Q_OBJECT

public:
    explicit TFileTransfer(TLinkSession& Session, QObject* Parent = nullptr);
    ~TFileTransfer() override; // a running transfer is cancelled

    // Begin; they throw EFOpenError ("Cannot open file %s") for a file that
    // cannot be read and Exception for a link that cannot carry a transfer
    // now (none open, or a TCP link without a peer): nothing has begun then.
    void StartSend(const TSendRequest& Request);
    void StartReceive(const TReceiveRequest& Request);
    // Tells the peer and ends; Finished follows.
    void Cancel();

    bool Running() const { return FEngine && !FEngine->Finished(); }
    bool Sending() const { return FSending; }
    TTransferProtocol Protocol() const { return FProtocol; }
    TTransferProgress Progress() const;
    int64_t ElapsedMs() const { return FElapsedMs >= 0 ? FElapsedMs : FClock.elapsed(); }
    TTransferError Error() const;

    // "Sending image.bin by YMODEM (1048576 bytes)", "Receiving by YMODEM into /tmp".
    QByteArray StartLine() const;
    // "Sent image.bin by YMODEM: 1048576 bytes in 9.2 s, 3 blocks sent
    // again", or what failed, and the partial file kept.
    QByteArray EndLine() const;
    // The error alone, for a box; empty when it went well or was cancelled.
    QString FailureText() const;
    // Received files where they were stored.
    const QStringList& StoredFiles() const { return FStored; }
    // A partly received file that was kept; empty when none.
    const QString& PartFile() const { return FPartKept; }

    // Asked when a received file's name is taken in the folder: true
    // replaces that file, false stores under a free name beside it. Unset:
    // never replaces.
    std::function<bool(const QString& Path)> AskReplace;
    // The protocols' times; tests shorten them.
    TBlockSendTimes SendTimes;
    TBlockReceiveTimes ReceiveTimes;

signals:
    // Bytes moved on; at most every ProgressMs, and once at the end.
    void Progressed();
    void Finished();

public:
    static constexpr int ProgressMs = 100;
    // How often a serial transfer looks for bytes whose event did not come.
    static constexpr int PollMs = 2;

private:
    void LinkReceived(QByteArrayView Bytes) override;
    void LinkGone() override;
    bool BeginFile(const QByteArray& Name, int64_t Size) override;
    bool WriteFile(QByteArrayView Data) override;
    bool EndFile() override;
    QString FileErrorText() const override { return FFileError; }

    void begin(std::unique_ptr<TTransferEngine> Engine, bool Takes);
    void checkLink() const;
    int64_t now() const { return FClock.elapsed(); }
    // After every engine call: sends its output, then ends or waits on.
    void pump();
    void tick();
    void end();
    void dropPartial();
    QString freeName(const QString& Path) const;

    TLinkSession& FSession;
    std::unique_ptr<TTransferEngine> FEngine;
    QTimer* FTimer = nullptr;
    QTimer* FPoll = nullptr;
    QElapsedTimer FClock;
    int64_t FElapsedMs = -1; // fixed at the end
    int64_t FLastProgress = -1;
    bool FSending = true;
    TTransferProtocol FProtocol = TTransferProtocol::Ymodem;
    QList<std::shared_ptr<QFile>> FSendFiles;
    QStringList FNames; // of the files sent, as the user knows them
    TReceiveRequest FReceive;
    QFile FOut;      // the file being received, as name.part
    QString FTarget; // where it goes once complete
    bool FReplace = false;
    QString FFileError;
    QStringList FStored;
    QString FPartKept;
    int FBusy = 0; // inside the engine: what arrives waits in FPending
    QByteArray FPending;
    bool FGone = false;
    bool FEnded = false;
};
