/*
 * Passes a start's folder and arguments to the program already running, over a local socket. Both
 * sides get the address from SocketPath, so they meet only for the same user and program folder,
 * and each checks the other's user id. HandOver sends one message and waits for the answer; on the
 * other side Listen accepts connections and take gathers the bytes, decodes them, answers and
 * calls the handler.
 */
#include "app/program_door.h"

#include "platform/files/app_files.h"
#include "platform/files/file_names.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Limits the body alone; the four bytes of its length come on top, hence the 4 + MostBytes below.
constexpr qint64 MostBytes = 64 * 1024;
const QByteArray Magic = "varnolt-open 1\n";
const QByteArray Taken = "taken\n";

// A folder of ours alone: ours, a folder (no link), nobody else may write.
bool privateFolder(const QByteArray& path) {
    // The mask 022 is the write bits of group and others: mode 0700 passes, 0775 does not.
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 022) == 0;
}

QString socketFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && privateFolder(runtime)) return DecodeFileName(runtime);
    const QByteArray own = "/tmp/varnolt-" + QByteArray::number(::geteuid());
    ::mkdir(own.constData(), 0700);
    // mkdir's result is not needed: it fails when the folder is there from an earlier run, and
    // this check decides either way.
    return privateFolder(own) ? DecodeFileName(own) : QString();
}

bool sameUser(qintptr descriptor) {
    // The system itself supplies the user id of the process at the other end, so it does not
    // depend on anything sent.
    struct ucred peer {};
    socklen_t size = sizeof peer;
    return descriptor >= 0 &&
           ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::geteuid();
}

} // namespace

// The message is a big-endian length of four bytes, then the body. Folder "/a" with the one
// argument "varnolt" makes 15 + 2 + 1 + 7 = 25 bytes of body. A zero byte can divide the parts
// because neither a path nor a program argument can contain one.
QByteArray EncodeOpenRequest(const TOpenRequest& Request) {
    QByteArray body = Magic + EncodeFileName(Request.workingFolder);
    for (const QString& argument : Request.arguments)
        body += '\0' + EncodeFileName(argument);
    QByteArray size(4, '\0');
    qToBigEndian(quint32(body.size()), size.data());
    return size + body;
}

// The length must match exactly, with no bytes missing or left over. Request may already be
// changed when this returns false, as with a message that has no arguments, so use it only after
// true.
bool DecodeOpenRequest(const QByteArray& Bytes, TOpenRequest& Request) {
    if (Bytes.size() < 4) return false;
    const quint32 size = qFromBigEndian<quint32>(Bytes.constData());
    if (size > MostBytes || qint64(Bytes.size()) != 4 + qint64(size)) return false;
    const QByteArray body = Bytes.mid(4);
    if (!body.startsWith(Magic)) return false;
    const QList<QByteArray> parts = body.mid(Magic.size()).split('\0');
    Request.workingFolder = DecodeFileName(parts.front());
    Request.arguments.clear();
    for (qsizetype i = 1; i < parts.size(); ++i)
        Request.arguments.append(DecodeFileName(parts[i]));
    return !Request.arguments.isEmpty();
}

TProgramDoor::TProgramDoor(QObject* parent) : QObject(parent) {}

TProgramDoor::~TProgramDoor() {
    if (server_) server_->close(); // and the socket file with it
}

QString TProgramDoor::SocketPath() {
    const QString folder = socketFolder();
    if (folder.isEmpty()) return QString();
    // Sixteen hex digits of the hash keep the name short whatever the folder's length, as a socket
    // path has room for only about a hundred bytes.
    const QByteArray key = QCryptographicHash::hash(EncodeFileName(ExtractFilePath(ExeName())),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(16);
    return folder + QStringLiteral("/varnolt-") + QString::fromLatin1(key);
}

// Any false tells the caller to go on as a program of its own. The waits block by themselves and
// need no event loop, so this can run before the application object exists.
bool TProgramDoor::HandOver(const TOpenRequest& Request) {
    const QString path = SocketPath();
    const QByteArray message = EncodeOpenRequest(Request);
    if (path.isEmpty() || message.size() > 4 + MostBytes) return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(1000) || !sameUser(socket.socketDescriptor())) return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(3000)) return false;
    QByteArray answer;
    // The answer may arrive in pieces; the five seconds apply to each wait.
    while (answer.size() < Taken.size() && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    return answer.startsWith(Taken);
}

bool TProgramDoor::Listen() {
    const QString path = SocketPath();
    if (path.isEmpty()) return false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        // Left by a program that ended without closing it: nobody answered
        // there, or the hand-over would have been taken.
        QLocalServer::removeServer(path);
        if (!server_->listen(path)) return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] { take(); });
    return true;
}

void TProgramDoor::take() {
    // One signal can stand for several waiting connections, so all are taken.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        // One that never finishes its message is let go.
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(5000, socket, [guard] {
            if (guard) guard->abort();
        });
        // The buffer is shared with the handler because a message may come in several pieces.
        // Reading stops one byte past the largest message, which bounds its size.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->read(4 + MostBytes + 1 - buffer->size());
            if (buffer->size() < 4) return;
            const quint32 size = qFromBigEndian<quint32>(buffer->constData());
            if (size > MostBytes) {
                socket->abort();
                return;
            }
            if (buffer->size() < 4 + qint64(size)) return;
            TOpenRequest request;
            const bool good = DecodeOpenRequest(buffer->left(4 + size), request);
            if (!good) {
                socket->abort();
                return;
            }
            // The answer goes out before the handler runs, since opening windows could outlast the
            // sender's wait and make it start a second program.
            socket->write(Taken);
            socket->flush();
            socket->disconnectFromServer();
            if (handler_) handler_(request);
        });
    }
}
