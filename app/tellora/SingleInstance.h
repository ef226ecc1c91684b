#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// Keeps a second tellora of the same user from adding a second icon and doubling every
// announcement: the running one holds a lock file for its whole life. A lock left by a program
// that died (even by SIGKILL) is taken over, because its process is gone.
class SingleInstance
{
public:
    // $XDG_RUNTIME_DIR/tellora.lock, or a per-host file in the user's cache folder without one.
    static QString lockFilePath();

    // False only when another running tellora holds the lock. A lock that cannot be made at all
    // (no writable folder) lets the program run rather than leave the user without it.
    bool acquire(const QString& path = lockFilePath());

private:
    std::unique_ptr<QLockFile> m_lock;
};
