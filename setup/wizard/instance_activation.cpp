/*
 * Two processes meet here by computing the same socket path independently from the same inputs.
 * The asking side uses blocking waits: it sends one line and reads one line back. The listening
 * side runs on signals: Answer drains the waiting connections, and a handler for each accepted
 * socket reads the request, runs the callback, replies and hangs up.
 */
#include "wizard/instance_activation.h"

#include "machine/root.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kConnectMilliseconds = 1000;
constexpr int kAnswerMilliseconds = 3000;
const QByteArray kRequest = QByteArrayLiteral("activate\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");

// The user's runtime directory when it is there and the user's own, else
// the temporary directory.
QString SocketDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo info(runtime);
    if (!runtime.isEmpty() && info.isDir() && info.ownerId() == getuid())
        return runtime;
    return QDir::tempPath();
}

// Whether the other end of a connected local socket runs as this user.
bool PeerIsThisUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel supplies these credentials, not the other process; a failed query counts as a
    // different user.
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == getuid();
}

}  // namespace

QString ActivationSocketName(const std::string& windowClassName)
{
    // Class names that differ only in case share a socket, while the root path keeps its case; the
    // line break separates the two parts in the hash.
    const QByteArray identity = QFile::encodeName(QString::fromStdString(machine::RootDirectory().string())) +
                                '\n' + QByteArray::fromStdString(windowClassName).toLower();
    // 24 hex digits keep 96 bits of the hash and a short name, as Unix socket paths are limited to
    // about a hundred bytes.
    const QByteArray digest = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(24);
    return SocketDirectory() + QStringLiteral("/korvane-setup-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest));
}

bool ActivateRunningInstance(const std::string& windowClassName)
{
    QLocalSocket socket;
    socket.connectToServer(ActivationSocketName(windowClassName));
    if (!socket.waitForConnected(kConnectMilliseconds) || !PeerIsThisUser(socket.socketDescriptor()))
        return false;
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(kAnswerMilliseconds))
        return false;
    QByteArray answer;
    // The reply may arrive in pieces, and each wait gets a fresh 3000 ms. A timeout or hang-up
    // ends the loop, and a partial reply then fails the comparison.
    while (!answer.endsWith('\n') && socket.waitForReadyRead(kAnswerMilliseconds))
        answer += socket.readAll();
    return answer == kAnswer;
}

CInstanceActivationServer::CInstanceActivationServer(const std::string& windowClassName,
                                                     std::function<void()> activate)
    : server_(new QLocalServer(this)), activate_(std::move(activate))
{
    const QString name = ActivationSocketName(windowClassName);
    // Only the holder of the single-instance lock gets here: a socket of
    // that name is left from a run that ended without removing it.
    QLocalServer::removeServer(name);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &CInstanceActivationServer::Answer);
    server_->listen(name);
}

CInstanceActivationServer::~CInstanceActivationServer() = default;

bool CInstanceActivationServer::Listening() const
{
    return server_->isListening();
}

void CInstanceActivationServer::Answer()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Connected before the user check, so that a socket dropped by abort is deleted too.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->setReadBufferSize(kRequest.size());
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == kRequest) {
                // Runs before the reply, so the caller's wait has to cover the callback's time.
                activate_();
                socket->write(kAnswer);
                socket->flush();
            }
            // Pending reply bytes are still sent before the socket closes; any other request line
            // gets only the hang-up.
            socket->disconnectFromServer();
        });
    }
}
