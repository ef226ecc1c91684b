#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why path is not a folder that only uid can use, or empty when it is one: a real directory (not
// a link), owned by uid, with no write or search permission for anyone else.
QString privateFolderProblem(const QString& path, uid_t uid)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? QStringLiteral("does not exist") : errorText(errno);
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("is not a folder");
    if (info.st_uid != uid)
        return QStringLiteral("belongs to another user");
    if ((info.st_mode & (S_IWGRP | S_IWOTH | S_IXGRP | S_IXOTH)) != 0)
        return QStringLiteral("is open to other users");
    return {};
}

// Makes path for the user alone when nothing is there yet; what is there already is judged by
// privateFolderProblem, never changed.
QString makeFolderProblem(const QString& path)
{
    if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0 && errno != EEXIST)
        return QStringLiteral("cannot be made: %1").arg(errorText(errno));
    return {};
}

// The home folder of uid in the password database: the environment's HOME differs between a
// desktop and `su -` or cron.
QString passwordHome(uid_t uid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    struct passwd entry = {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return {};
    return QFile::decodeName(found->pw_dir);
}

} // namespace

SingleInstance::Folder SingleInstance::instanceFolderFor(uid_t uid, const Places& places)
{
    const QString runtime = places.runtimeRoot + QLatin1Char('/') + QString::number(uid);
    const QString own = places.tempRoot + QStringLiteral("/tellora-") + QString::number(uid);
    const QString home = places.home.isEmpty() ? QString() : places.home + QStringLiteral("/.local/state/tellora");
    // A running tellora's folder is the one, whichever the rule would choose now: the runtime
    // folder may have come with a login after a start from cron, a name in /tmp may have been
    // freed since a start that had to use the home.
    for (const QString& place : {runtime, own, home}) {
        if (!place.isEmpty() && privateFolderProblem(place, uid).isEmpty() &&
            runningOwner(place + QStringLiteral("/tellora.lock")))
            return {place, {}};
    }

    Folder folder;
    const auto take = [&folder, uid](const QString& path, QString problem) {
        if (problem.isEmpty())
            problem = privateFolderProblem(path, uid);
        if (problem.isEmpty()) {
            folder.path = path;
            return true;
        }
        folder.refused.append({path, problem});
        return false;
    };

    if (take(runtime, {}))
        return folder;
    // No login manager made a runtime folder (or it is not the user's): one of our own in /tmp,
    // which is trusted only when it is ours and closed, since anyone may create names there.
    if (take(own, makeFolderProblem(own)))
        return folder;
    // Someone else holds that name in /tmp: the user's home is the one place left that no one
    // else can take. The folders on the way are made as the XDG rules make the state folder.
    if (places.home.isEmpty()) {
        folder.refused.append({QStringLiteral("~/.local/state/tellora"),
                               QStringLiteral("cannot be used: the user has no home folder")});
        return folder;
    }
    const QString local = places.home + QStringLiteral("/.local");
    const QString state = local + QStringLiteral("/state");
    QString problem = makeFolderProblem(local);
    if (problem.isEmpty())
        problem = makeFolderProblem(state);
    if (problem.isEmpty())
        problem = makeFolderProblem(home);
    take(home, problem);
    return folder;
}

SingleInstance::Folder SingleInstance::instanceFolder()
{
    const QString forTests = qEnvironmentVariable("TELLORA_INSTANCE_DIR");
    if (!forTests.isEmpty())
        return {forTests, {}};
    const QString root = qEnvironmentVariable("TELLORA_INSTANCE_ROOT");
    const uid_t uid = ::getuid();
    const QString home = passwordHome(uid);
    // Not QDir::tempPath(): TMPDIR is environment too, and differs between sessions.
    return instanceFolderFor(uid, {root + QStringLiteral("/run/user"), root + QStringLiteral("/tmp"),
                                   home.isEmpty() ? QString() : root + home});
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

SingleInstance::Outcome SingleInstance::acquire()
{
    const Folder folder = instanceFolder();
    if (folder.path.isEmpty()) {
        QStringList places;
        for (const RefusedFolder& refused : folder.refused)
            places << refused.path + QLatin1Char(' ') + refused.why;
        m_problem = QStringLiteral("Tellora cannot start: it keeps a lock in a folder of the user's own so that it "
                                   "never runs twice, and no such folder can be used (%1).")
                        .arg(places.join(QStringLiteral("; ")));
        return Outcome::Unavailable;
    }
    return acquire(folder.path + QStringLiteral("/tellora.lock"));
}

SingleInstance::Outcome SingleInstance::acquire(const QString& path)
{
    m_problem.clear();
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_lock = std::make_unique<QLockFile>(path);
    // Only a dead owner makes a lock stale: a clock that has run for days is still running.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Outcome::Acquired;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        return Outcome::HeldByOther;
    case QLockFile::PermissionError:
        m_problem = QStringLiteral("Tellora cannot start: the lock that keeps it from running twice cannot be made "
                                   "as %1 (permission denied).")
                        .arg(path);
        break;
    case QLockFile::NoError:
    case QLockFile::UnknownError:
        m_problem = QStringLiteral("Tellora cannot start: the lock that keeps it from running twice cannot be made "
                                   "as %1.")
                        .arg(path);
        break;
    }
    m_lock.reset();
    return Outcome::Unavailable;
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
