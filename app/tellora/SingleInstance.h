#pragma once

#include <QList>
#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

#include <sys/types.h>

// Keeps a second tellora of the same user from adding a second icon and doubling every
// announcement: the running one holds a lock file for its whole life. A lock left by a program
// that died (even by SIGKILL) is taken over, because its process is gone.
//
// The lock's folder depends on the user alone, never on XDG_RUNTIME_DIR, XDG_STATE_HOME or HOME,
// so a copy started from `su -`, ssh or a cron job finds the desktop's lock. The instance
// channel's socket lives beside it.
class SingleInstance
{
public:
    // A folder looked at for the lock and not taken, with why, as "does not exist".
    struct RefusedFolder
    {
        QString path;
        QString why;
        bool operator==(const RefusedFolder&) const = default;
    };

    // The folder chosen for the lock (empty when none is usable) and every place tried before it.
    struct Folder
    {
        QString path;
        QList<RefusedFolder> refused;
    };

    // The places the rule looks in, in the order it tries them.
    struct Places
    {
        QString runtimeRoot; // holds <uid>: made by the login manager, never by us
        QString tempRoot;    // holds tellora-<uid>
        QString home;        // the user's home from the password database; empty when it has none
    };

    // The folder of a running tellora's lock, when one of the three below holds one; else
    // the user's runtime folder /run/user/<uid> when it is the user's own and closed to others;
    // else /tmp/tellora-<uid>, made for the user alone; else ~/.local/state/tellora, made the same
    // way. Each is taken only when it is a real folder (not a link), owned by the user, and closed
    // to everyone else. TELLORA_INSTANCE_DIR replaces the rule, and TELLORA_INSTANCE_ROOT puts
    // the three places under another root folder: both for tests that must not meet the user's
    // own running program.
    static Folder instanceFolder();
    static QString instanceDirectory() { return instanceFolder().path; }
    // The rule above for a given user and places; creates the /tmp and home folders when missing.
    static Folder instanceFolderFor(uid_t uid, const Places& places);

    static QString lockFilePath();
    static QString socketPath();

    enum class Outcome {
        Acquired,    // this program is the one that runs
        HeldByOther, // another running tellora holds the lock
        Unavailable, // no lock can be made: the program must not run (problem() says why)
    };
    // The program never runs without the lock: a second copy would fire every alarm twice.
    Outcome acquire();
    Outcome acquire(const QString& path);
    // Why the lock could not be made, as one line for the user; empty after any other outcome.
    const QString& problem() const { return m_problem; }

    // The process id of the running tellora that holds the lock at path, without taking it.
    static std::optional<qint64> runningOwner(const QString& path = lockFilePath());

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_problem;
};
