#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder that only uid can write to: a real directory (not a link), owned by uid, with no write
// or search permission for anyone else.
bool privateFolder(const QString& path, uid_t uid)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           (info.st_mode & (S_IXGRP | S_IXOTH)) == 0;
}

} // namespace

QString SingleInstance::instanceDirectoryFor(uid_t uid, const QString& runtimeRoot, const QString& tempRoot)
{
    const QString runtime = runtimeRoot + QLatin1Char('/') + QString::number(uid);
    if (privateFolder(runtime, uid))
        return runtime;
    // No login manager made a runtime folder (or it is not the user's): one of our own in /tmp,
    // which is trusted only when it is ours and closed, since anyone may create names there.
    const QString own = tempRoot + QStringLiteral("/tellora-") + QString::number(uid);
    ::mkdir(QFile::encodeName(own).constData(), S_IRWXU);
    return privateFolder(own, uid) ? own : QString();
}

QString SingleInstance::instanceDirectory()
{
    const QString forTests = qEnvironmentVariable("TELLORA_INSTANCE_DIR");
    if (!forTests.isEmpty())
        return forTests;
    // Not QDir::tempPath(): TMPDIR is environment too, and differs between sessions.
    return instanceDirectoryFor(::getuid(), QStringLiteral("/run/user"), QStringLiteral("/tmp"));
}

QString SingleInstance::lockFilePath()
{
    const QString folder = instanceDirectory();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/tellora.lock");
}

QString SingleInstance::socketPath()
{
    const QString folder = instanceDirectory();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/tellora.socket");
}

bool SingleInstance::acquire(const QString& path)
{
    if (path.isEmpty())
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_lock = std::make_unique<QLockFile>(path);
    // Only a dead owner makes a lock stale: a clock that has run for days is still running.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    return m_lock->error() != QLockFile::LockFailedError;
}

std::optional<qint64> SingleInstance::runningOwner(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    QLockFile lock(path);
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return std::nullopt;
    // A lock whose process is gone is what a SIGKILL leaves behind: nobody is running.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return std::nullopt;
    return pid;
}
