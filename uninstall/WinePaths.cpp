/*
 * Finds the Linux path behind a Windows path in a Wine prefix. lookUpWinePath picks the drive's
 * folder, then lets followShortNames walk down from it with a PrefixFolderReader that answers from
 * the Linux file system. Text crosses between QString and UTF-8 std::string on the way in and out,
 * because the walk itself is plain standard C++.
 */
#include "WinePaths.h"

#include "ShortNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A Wine prefix's folders as the Linux file system holds them, names in UTF-8.
class PrefixFolderReader final : public FolderReader
{
public:
    Kind kind(const std::string& path) override
    {
        struct stat info;
        // lstat does not follow links, so a link whose target is gone still exists here and is
        // reported as a File, not as None.
        if (::lstat(QFile::encodeName(fromUtf8(path)).constData(), &info) != 0)
            return Kind::None;
        // A link to a folder is a folder on the way, as Wine sees it.
        return QFileInfo(fromUtf8(path)).isDir() ? Kind::Folder : Kind::File;
    }

    bool list(const std::string& folder, std::vector<std::string>& names) override
    {
        QDir dir(fromUtf8(folder));
        // Hidden and System are needed for dot files and for broken links, which Qt otherwise
        // leaves out; the walk could not match them by case or alias.
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // An empty list alone may just be an empty folder; it is a failure only when the folder is
        // also unreadable.
        if (entries.isEmpty() && !dir.isReadable())
            return false;
        for (const QString& entry : entries)
            names.push_back(utf8(entry));
        return true;
    }

    // Letters beyond ASCII match in either case too, as on Windows.
    bool sameName(const std::string& a, const std::string& b) const override
    {
        return fromUtf8(a).compare(fromUtf8(b), Qt::CaseInsensitive) == 0;
    }
};

} // namespace

QString shortNameAlias(const QString& longName)
{
    return fromUtf8(shortNameAliasOf(utf8(longName)));
}

QString wineDriveFolder(const QString& prefix, QChar letter)
{
    // The link names are lowercase, so "C" is looked up as "dosdevices/c:". isDir follows the
    // link, so one that leads nowhere does not count.
    const QString device = prefix + QStringLiteral("/dosdevices/") + letter.toLower() + u':';
    if (QFileInfo(device).isDir())
        return device;
    // Without its dosdevices link, drive C: is still the prefix's own drive_c.
    const QString driveC = prefix + QStringLiteral("/drive_c");
    if (letter.toLower() == u'c' && QFileInfo(driveC).isDir())
        return driveC;
    return {};
}

WinePathLookup lookUpWinePath(const QString& prefix, const QString& windowsPath)
{
    WinePathLookup lookup;
    // isLetter also accepts letters beyond ASCII, hence the extra limit of 127.
    if (windowsPath.size() < 2 || windowsPath.at(1) != u':' || !windowsPath.at(0).isLetter() ||
        windowsPath.at(0).unicode() > 127) {
        lookup.state = WinePathLookup::State::Unclear;
        lookup.reason = QStringLiteral("The path does not name a drive of the Wine prefix.");
        return lookup;
    }
    QString current = wineDriveFolder(prefix, windowsPath.at(0));
    if (current.isEmpty()) {
        // A prefix that exists without drive C: must not pass for one where the file is absent, as
        // deleteFile reports Missing as nothing left behind. Other absent drives, or an absent
        // prefix, keep the default Missing.
        if (windowsPath.at(0).toLower() == u'c' && QFileInfo(prefix).isDir()) {
            lookup.state = WinePathLookup::State::Unclear;
            lookup.reason = QStringLiteral("The Wine prefix has no drive C: (neither dosdevices/c: nor drive_c), so "
                                           "nothing in it could be looked for.");
        }
        return lookup;
    }
    PrefixFolderReader reader;
    // mid(2) drops the "C:", so "C:\windows\tellora.ini" is walked as windows, then tellora.ini,
    // joined with "/" below the drive's folder.
    const ShortNameLookup walk =
        followShortNames(utf8(current), windowsPathComponents(utf8(windowsPath.mid(2))), '/', reader);
    // The two State enums are separate types, so the result is translated by name. For Missing the
    // walk leaves path and reason empty, and they stay empty here.
    lookup.state = walk.state == ShortNameLookup::State::Found     ? WinePathLookup::State::Found
                   : walk.state == ShortNameLookup::State::Missing ? WinePathLookup::State::Missing
                                                                   : WinePathLookup::State::Unclear;
    lookup.path = fromUtf8(walk.path);
    lookup.reason = fromUtf8(walk.reason);
    return lookup;
}
