#pragma once

#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

#include <sys/types.h>

// Keeps a second tellora of the same user from adding a second icon and doubling every
// announcement: the running one holds a lock file for its whole life. A lock left by a program
// that died (even by SIGKILL) is taken over, because its process is gone.
//
// The lock's folder depends on the user alone, never on XDG_RUNTIME_DIR or HOME, so a copy started
// from `su -`, ssh or a cron job finds the desktop's lock. The instance channel's socket lives
// beside it.
class SingleInstance
{
public:
    // The user's runtime folder /run/user/<uid> when it is the user's own and closed to others;
    // else /tmp/tellora-<uid>, made for the user alone. Empty when neither is safe to use (someone
    // else owns the /tmp folder). TELLORA_INSTANCE_DIR replaces both, for tests that must not meet
    // the user's own running program.
    static QString instanceDirectory();
    // The rule above for a given user, runtime root and temporary root; creates the fall-back
    // folder when it is missing.
    static QString instanceDirectoryFor(uid_t uid, const QString& runtimeRoot, const QString& tempRoot);

    static QString lockFilePath();
    static QString socketPath();

    // False only when another running tellora holds the lock. A lock that cannot be made at all
    // (no safe folder) lets the program run rather than leave the user without it.
    bool acquire(const QString& path = lockFilePath());

    // The process id of the running tellora that holds the lock at path, without taking it.
    static std::optional<qint64> runningOwner(const QString& path = lockFilePath());

private:
    std::unique_ptr<QLockFile> m_lock;
};
