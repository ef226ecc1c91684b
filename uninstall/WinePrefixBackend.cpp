#include "WinePrefixBackend.h"

#include "WinePaths.h"
#include "WineRegistry.h"
#include "WineServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kServerRunning =
    "Wine is running in this prefix and would write its own copy of the registry back, so the "
    "registry was left unchanged. Close every Wine program (for instance with \"wineserver -k\") and "
    "run TLUnstal again.";

std::string errorSentence(int error)
{
    std::string text = std::strerror(error);
    return text + '.';
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// The same key as a 32-bit installer sees it in a 64-bit prefix: SOFTWARE\Wow6432Node\...
QString wowTwin(const QString& key)
{
    // Inserts after the first backslash: "SOFTWARE\A" becomes "SOFTWARE\Wow6432Node\A". A key
    // without a backslash would get the insertion at its front, because indexOf then gives -1.
    const qsizetype slash = key.indexOf(u'\\');
    return key.left(slash + 1) + QStringLiteral("Wow6432Node\\") + key.mid(slash + 1);
}

} // namespace

WinePrefixBackend::WinePrefixBackend(QString prefix, QStringList serverRoots, std::string windowsDirectory)
    : m_prefix(std::move(prefix)), m_serverRoots(std::move(serverRoots)),
      m_windowsDirectory(std::move(windowsDirectory))
{
}

QString WinePrefixBackend::prefixFromEnvironment()
{
    // A variable that is set but empty is treated like one that is not set.
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    return prefix.isEmpty() ? QDir::homePath() + QStringLiteral("/.wine") : prefix;
}

StepResult WinePrefixBackend::deleteMachineKey(const std::string& path)
{
    const QString file = m_prefix + QStringLiteral("/system.reg");
    const std::string what = std::string(kUninstallKeyName) + " in " + utf8(file);
    if (!QFile::exists(file))
        return StepResult::absent();
    // Checked before reading, because a running server holds its own copy of the registry, and
    // content read from the file now could already be out of date.
    if (wineServerRunning(m_prefix, m_serverRoots))
        return StepResult::left(kServerRunning, what);

    QFile registry(file);
    if (!registry.open(QIODevice::ReadOnly))
        return StepResult::left("The registry file cannot be read: " + utf8(registry.errorString()) + ".", what);
    const QByteArray content = registry.readAll();
    registry.close();

    const QString key = QString::fromStdString(path);
    // Both spellings go in one pass, so the file is replaced once and the two removals take effect
    // together.
    const WineRegistryEdit edit = removeWineRegistryKeys(content, {key, wowTwin(key)});
    // With nothing to remove the file is not rewritten, so it keeps its inode and time stamp.
    if (edit.removedSections == 0)
        return StepResult::absent();
    StepResult written = writeRegistry(file, edit.content);
    // The writing step gives only the reason; the name of what is left, key and file together, is
    // added here for all its failures.
    if (written.state == StepResult::State::Left)
        written.what = what;
    return written;
}

// Writes beside the old file and renames over it, so a crash leaves either the old or the new
// registry, never half of one.
StepResult WinePrefixBackend::writeRegistry(const QString& file, const QByteArray& content)
{
    // A system.reg that is a link (a prefix kept elsewhere, a shared registry) is edited where it
    // points: the new file goes beside the target and the link stays a link.
    const QString real = QFileInfo(file).canonicalFilePath();
    if (real.isEmpty())
        return StepResult::left("The registry file cannot be read: " + errorSentence(ENOENT));
    const QByteArray target = QFile::encodeName(real);
    struct stat original;
    if (::stat(target.constData(), &original) != 0)
        return StepResult::left("The registry file cannot be read: " + errorSentence(errno));

    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // mkstemp replaces the six X's in place, so temp holds the real name afterwards.
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return StepResult::left("A new registry file cannot be written: " + errorSentence(errno));
    // The error number arrives as a copy, so close and unlink may change errno without altering
    // the reported reason.
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.constData());
        return StepResult::left("A new registry file cannot be written: " + errorSentence(error));
    };
    // Wine of the prefix's owner must still be able to write its registry afterwards.
    if (::fchmod(fd, original.st_mode & 07777) != 0)
        return fail(errno);
    // An ordinary user may not give a file to another owner, so EPERM is tolerated and the new
    // file keeps the ownership it was created with. Other errors abort while the old registry is
    // still in place.
    if (::fchown(fd, original.st_uid, original.st_gid) != 0 && errno != EPERM)
        return fail(errno);
    // write may accept fewer bytes than asked, so the loop continues from done. An interrupted
    // call is repeated without advancing.
    for (qsizetype done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.constData() + done, static_cast<size_t>(content.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += n;
    }
    // The data must reach the disk before the rename. Otherwise a crash could leave the registry's
    // name on a file whose content was never stored.
    if (::fsync(fd) != 0)
        return fail(errno);
    // Does not go through fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return StepResult::left("A new registry file cannot be written: " + errorSentence(error));
    }
    // A server may have started while the new file was written.
    if (wineServerRunning(m_prefix, m_serverRoots)) {
        ::unlink(temp.constData());
        // The old registry has not been touched at this point, so dropping the temporary file is
        // the whole rollback.
        return StepResult::left(kServerRunning);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return StepResult::left("The registry file cannot be replaced: " + errorSentence(error));
    }
    // Syncing the folder makes the rename itself durable. Failures here are ignored because the
    // new registry is already in place.
    const int dirFd =
        ::open(QFile::encodeName(QFileInfo(real).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return StepResult::removed();
}

unsigned WinePrefixBackend::getWindowsDirectory(char* buffer, unsigned size)
{
    const auto length = static_cast<unsigned>(m_windowsDirectory.size());
    // The terminating NUL needs room too. "C:\windows" has 10 characters: a size of 11 fits and
    // returns 10, while a size of 10 leaves the buffer untouched and returns 11.
    if (length + 1 > size)
        return length + 1;
    std::memcpy(buffer, m_windowsDirectory.c_str(), length + 1);
    return length;
}

StepResult WinePrefixBackend::deleteFile(const std::string& path)
{
    const WinePathLookup lookup = lookUpWinePath(m_prefix, QString::fromStdString(path));
    if (lookup.state == WinePathLookup::State::Missing)
        return StepResult::absent();
    if (lookup.state == WinePathLookup::State::Unclear)
        return StepResult::left(utf8(lookup.reason), path + " in " + utf8(m_prefix));

    // A folder on the way may be a link that leads out of the prefix (windows/inf, a user's
    // folder, drive C: itself): only a file whose folder really lies in the prefix is removed.
    // The folder is held open from the check to the removal, so it cannot be swapped meanwhile.
    const QFileInfo entry(lookup.path);
    const std::string shown = utf8(lookup.path);
    const QByteArray folder = QFile::encodeName(entry.path());
    const QByteArray name = QFile::encodeName(entry.fileName());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return errno == ENOENT ? StepResult::absent() : StepResult::left(errorSentence(errno), shown);
    const auto done = [dirFd](StepResult result) {
        ::close(dirFd);
        return result;
    };
    const std::optional<QString> place = realFolderOf(dirFd, entry.path());
    if (!place)
        return done(StepResult::left("Where its folder really is cannot be told, so it was not removed.", shown));
    if (!liesWithin(*place, realPrefix()))
        return done(StepResult::left("Its folder leads out of the Wine prefix, to " + utf8(*place) +
                                         ", so it was not removed.",
                                     shown));

    struct stat info;
    if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return done(errno == ENOENT ? StepResult::absent() : StepResult::left(errorSentence(errno), shown));
    if (S_ISDIR(info.st_mode))
        return done(StepResult::left("It is a folder, and only files are removed.", shown));
    if (::unlinkat(dirFd, name.constData(), 0) != 0)
        return done(errno == ENOENT ? StepResult::absent() : StepResult::left(errorSentence(errno), shown));
    return done(StepResult::removed());
}

QString WinePrefixBackend::realPrefix() const
{
    const QString real = QFileInfo(m_prefix).canonicalFilePath();
    return real.isEmpty() ? QFileInfo(m_prefix).absoluteFilePath() : real;
}

std::optional<QString> WinePrefixBackend::realFolderOf(int dirFd, const QString& path)
{
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    const QString real = QFile::decodeName(resolved);
    std::free(resolved);
    // The open folder must be the one at that real path, not one put in its place since.
    struct stat opened;
    struct stat named;
    if (::fstat(dirFd, &opened) != 0 || ::stat(QFile::encodeName(real).constData(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
        return std::nullopt;
    return real;
}

bool WinePrefixBackend::liesWithin(const QString& realPath, const QString& realFolder)
{
    if (realFolder.isEmpty())
        return false;
    if (realPath == realFolder)
        return true;
    const QString start = realFolder.endsWith(u'/') ? realFolder : realFolder + u'/';
    return realPath.startsWith(start);
}

std::vector<std::string> WinePrefixBackend::startMenuFolders(StartMenuFolder folder)
{
    // Without a drive C: the table's five are reported already; there is nowhere else to look.
    if (wineDriveFolder(m_prefix, u'c').isEmpty())
        return {};
    const QString below = folder == StartMenuFolder::StartUp ? QStringLiteral("Programs\\StartUp")
                                                               : QStringLiteral("Programs\\Accessories");
    // The paths are only put together here, not tested. Those that do not exist end as absent when
    // a deletion is tried on them.
    QStringList folders{QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\") + below};
    const WinePathLookup users = lookUpWinePath(m_prefix, QStringLiteral("C:\\users"));
    if (users.state == WinePathLookup::State::Found) {
        const QStringList names = QDir(users.path).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& user : names) {
            const QString home = QStringLiteral("C:\\users\\") + user;
            folders << home + QStringLiteral("\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\") + below
                    << home + QStringLiteral("\\Start Menu\\") + below;
        }
    }
    std::vector<std::string> result;
    for (const QString& path : folders)
        result.push_back(utf8(path));
    return result;
}
