#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The channel between a running tellora and a later start of the same user: a local socket beside
// the single-instance lock, readable and writable by the user alone. A request is one line (the
// command's name); the reply is "ok" or "unknown" on its first line, then any text the command
// gives, and the program closes the connection.
class InstanceServer final : public QObject
{
public:
    // handler answers a command with its text, or nullopt for a command it does not know. It
    // runs on the user-interface thread; work that opens windows must be queued by it.
    using Handler = std::function<std::optional<QByteArray>(const QByteArray& command)>;

    explicit InstanceServer(Handler handler, QObject* parent = nullptr);

    // Listens at path; a socket left there by a program that died is replaced, so only the
    // holder of the lock may call this.
    bool listen(const QString& path);

private:
    void onConnection();

    Handler m_handler;
    QLocalServer m_server;
};

// The reply of the running program to command, without the status line; nullopt when nothing
// answers at path within limitMs, the answer is not "ok", or the other end is another user's.
std::optional<QByteArray> askRunningInstance(const QString& path, const QByteArray& command, int limitMs);

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr socketDescriptor);
