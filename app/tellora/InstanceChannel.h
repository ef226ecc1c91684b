#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// The channel between a running tellora and a later start of the same user: a local socket beside
// the single-instance lock, readable and writable by the user alone. A request is one line (the
// command's name, then a space and its argument if it has one); the reply is "ok", "failed" or
// "unknown" on its first line, then the command's text (for a failure, the line to tell the user),
// and the program closes the connection.

// A known command's answer: its text, or that it failed and why.
struct InstanceReply
{
    InstanceReply(QByteArray replyText = {}) : text(std::move(replyText)) {}
    static InstanceReply failure(QByteArray line)
    {
        InstanceReply reply(std::move(line));
        reply.failed = true;
        return reply;
    }
    QByteArray text;
    bool failed = false;
};

class InstanceServer final : public QObject
{
public:
    // handler answers a command with its reply, or nullopt for a command it does not know. It
    // runs on the user-interface thread; work that opens windows must be queued by it.
    using Handler = std::function<std::optional<InstanceReply>(const QByteArray& command)>;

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
// When the command failed there, failure (if given) receives the program's line about it.
std::optional<QByteArray> askRunningInstance(const QString& path, const QByteArray& command, int limitMs,
                                             QByteArray* failure = nullptr);

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr socketDescriptor);

// The "properties" request carrying the launcher's activation token (XDG_ACTIVATION_TOKEN); a
// token that could not travel as one word of a line is left out.
QByteArray propertiesRequest(const QByteArray& activationToken);
