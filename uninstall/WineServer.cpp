/*
 * Derives the possible lock paths from the prefix folder's device and inode, pairing every root
 * with every candidate folder name, then asks the kernel whether another process holds a lock
 * there. The first lock that is held or can't be checked ends the search with true. No lock is
 * taken along the way.
 */
#include "WineServer.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

QStringList wineServerRoots()
{
    QStringList roots;
    const QString tmpDir = qEnvironmentVariable("TMPDIR");
    if (!tmpDir.isEmpty())
        roots.append(tmpDir);
    // With TMPDIR set elsewhere both places are searched; TMPDIR=/tmp yields one entry.
    if (!roots.contains(QStringLiteral("/tmp")))
        roots.append(QStringLiteral("/tmp"));
    return roots;
}

QStringList wineServerLockFiles(const QString& prefix, const QStringList& roots)
{
    struct stat info;
    // If stat fails there is no inode to build a name from, and the empty list makes
    // wineServerRunning return false.
    if (::stat(QFile::encodeName(prefix).constData(), &info) != 0)
        return {};
    // Unpadded hex: device 2051 and inode 255 give "server-803-ff".
    const QString serverDir = QStringLiteral("server-%1-%2")
                                  .arg(static_cast<qulonglong>(info.st_dev), 0, 16)
                                  .arg(static_cast<qulonglong>(info.st_ino), 0, 16);

    QStringList dirs{QStringLiteral(".wine-%1").arg(::getuid())};
    QFile named(prefix + QStringLiteral("/wineserver"));
    if (named.open(QIODevice::ReadOnly)) {
        // Only a plain folder name is taken from the file, never a path.
        const QString name = QString::fromLocal8Bit(named.read(256)).trimmed();
        static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9._-]+$"));
        // The pattern alone would accept "." and "..".
        if (plainName.match(name).hasMatch() && name != u"." && name != u"..")
            dirs.append(name);
    }

    QStringList locks;
    for (const QString& root : roots) {
        for (const QString& dir : dirs)
            locks.append(root + u'/' + dir + u'/' + serverDir + QStringLiteral("/lock"));
    }
    return locks;
}

bool wineServerRunning(const QString& prefix, const QStringList& roots)
{
    for (const QString& lock : wineServerLockFiles(prefix, roots)) {
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                continue;
            return true;
        }
        // F_GETLK only reports a conflicting lock, so a read-only descriptor suffices; zero start
        // and length cover the whole file.
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        const bool checked = ::fcntl(fd, F_GETLK, &probe) == 0;
        ::close(fd);
        if (!checked || probe.l_type != F_UNLCK)
            return true;
    }
    return false;
}
