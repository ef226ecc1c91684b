#include "InstanceChannel.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Longer than any command with its argument (an activation token is well under a kilobyte); a peer
// that sends more without a line end is not one of ours.
constexpr qsizetype kMaxRequest = 2048;
// Start-up takes well under a second; a lock holder that never listens is stuck (its start-up
// error box) or is not one of ours.
constexpr int kConnectLimitMs = 10000;
// More than any user's scripts send at once.
constexpr int kMostConnectionsPerPass = 100;

} // namespace

bool peerIsThisUser(qintptr socketDescriptor)
{
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

InstanceServer::InstanceServer(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    // The folder is the user's alone already; the socket is closed to others besides.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceServer::onConnection);
}

bool InstanceServer::listen(const QString& path)
{
    QLocalServer::removeServer(path);
    return m_server.listen(path);
}

void InstanceServer::onConnection()
{
    // Every connection already waiting is taken, and what it has sent is read, in this one pass:
    // requests that came while the program was busy are then handled together, not one per pass
    // of the event loop with the work of the one before in between.
    // A pass takes a bounded number, so a flood of connections cannot hold the program up.
    bool timedOut = false;
    int taken = 0;
    do {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsThisUser(socket->socketDescriptor())) {
                socket->abort();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxRequest)
                        socket->abort();
                    return;
                }
                const QByteArray command = socket->readLine(kMaxRequest).trimmed();
                const std::optional<InstanceReply> answer = m_handler(command);
                if (!answer)
                    socket->write("unknown\n");
                else
                    socket->write((answer->failed ? QByteArray("failed\n") : QByteArray("ok\n")) + answer->text);
                socket->disconnectFromServer();
            });
            socket->waitForReadyRead(0);
            ++taken;
        }
    } while (taken < kMostConnectionsPerPass && m_server.waitForNewConnection(0, &timedOut));
}

std::optional<QByteArray> askRunningInstance(const QString& path, const QByteArray& command, int limitMs,
                                             QByteArray* failure)
{
    const QDeadlineTimer deadline(limitMs);
    const QDeadlineTimer connectDeadline(std::min(limitMs, kConnectLimitMs));
    QLocalSocket socket;
    // A program that holds the lock but is still starting up listens a moment later.
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(int(std::max<qint64>(1, connectDeadline.remainingTime()))))
            break;
        if (connectDeadline.hasExpired())
            return std::nullopt;
        QThread::msleep(100);
    }
    if (!peerIsThisUser(socket.socketDescriptor()))
        return std::nullopt;
    socket.write(command + '\n');
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return std::nullopt;
    QByteArray reply;
    // The program answers when its thread is free (an announcement holds it); it then closes.
    while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        reply += socket.readAll();
    }
    reply += socket.readAll();
    if (failure && reply.startsWith("failed\n"))
        *failure = reply.mid(7);
    if (!reply.startsWith("ok\n"))
        return std::nullopt;
    return reply.mid(3);
}

QByteArray propertiesRequest(const QByteArray& activationToken)
{
    // Tokens are short printable words (a UUID, a compositor's name and a number); anything else
    // is not passed on, and the window is then raised as well as the desktop allows without one.
    constexpr qsizetype kLongestToken = 1024;
    const bool printable = std::all_of(activationToken.begin(), activationToken.end(),
                                       [](char c) { return c > ' ' && c < 127; });
    if (activationToken.isEmpty() || activationToken.size() > kLongestToken || !printable)
        return QByteArrayLiteral("properties");
    return QByteArrayLiteral("properties ") + activationToken;
}
