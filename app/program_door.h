#pragma once
// One program per program folder: the first one started listens on a local
// socket; a second start hands its command line over and ends, and the
// first opens the windows it asks for. The socket lives in a folder only
// the user may enter ($XDG_RUNTIME_DIR, else /tmp/varnolt-<uid> made with
// mode 0700 and checked), a peer of another user is refused on both sides,
// and a message is at most 64 KiB.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;

// What a second start asks for: its working folder and its arguments (the
// program's name first, as ParseCommandLine takes them).
struct TOpenRequest {
    QString workingFolder;
    QStringList arguments;
};

class TProgramDoor : public QObject {
public:
    explicit TProgramDoor(QObject* parent = nullptr);
    ~TProgramDoor() override;

    // The socket's path for the program folder; empty when no safe folder
    // for it can be had.
    static QString SocketPath();
    // Gives the request to a program already running from this folder;
    // true once it has taken it. Blocks a few seconds at most.
    static bool HandOver(const TOpenRequest& Request);
    // Starts listening (a socket left by a program that died is replaced);
    // false when it cannot.
    bool Listen();
    void SetOpenRequested(std::function<void(const TOpenRequest&)> Handler) {
        handler_ = std::move(Handler);
    }

private:
    void take();
    QLocalServer* server_ = nullptr;
    std::function<void(const TOpenRequest&)> handler_;
};

// The request as it travels, and back; false for anything malformed.
QByteArray EncodeOpenRequest(const TOpenRequest& Request);
bool DecodeOpenRequest(const QByteArray& Bytes, TOpenRequest& Request);
