/*
 * Translates a Windows path into the Linux path of the entry it names inside a Wine prefix. The
 * walk starts at the drive's folder and replaces one component at a time by a real directory
 * entry, trying the exact name, then case-insensitive names, then computed ~1 aliases. It ends as
 * found, missing or unclear, and an unclear result carries a reason fit to show the user. The code
 * only reads the file system, so the answer holds just for the moment of the call.
 */
#include "WinePaths.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>


namespace {

bool isShortNameChar(QChar c)
{
    // Tested first because isLetterOrNumber also accepts letters beyond ASCII, such as "é", which
    // would otherwise pass as short-name characters.
    if (c.unicode() > 127)
        return false;
    if (c.isLetterOrNumber())
        return true;
    return QStringView(u"!#$%&'()-@^_`{}~").contains(c);
}

bool isValidShortName(const QString& name)
{
    // The split is at the first dot, so a second dot lands in the extension and fails the
    // character check: "a.b.c" gives the extension "b.c", which is rejected although it has three
    // characters. A name ending in a dot is rejected as well.
    const qsizetype dot = name.indexOf(u'.');
    const QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    if (base.isEmpty() || base.size() > 8 || extension.size() > 3 || (dot >= 0 && extension.isEmpty()))
        return false;
    for (QChar c : base + extension) {
        if (!isShortNameChar(c))
            return false;
    }
    return true;
}

// Uppercase, and any character a short name cannot hold becomes "_".
QString shortNameChars(const QString& text)
{
    QString result;
    for (QChar c : text)
        result += isShortNameChar(c) ? c.toUpper() : u'_';
    return result;
}

bool entryExists(const QString& path)
{
    // lstat does not follow links, so a link whose target is gone still counts as an entry and can
    // be found for removal.
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

QString shortNameAlias(const QString& longName)
{
    if (isValidShortName(longName))
        return {};
    QString name = longName;
    name.remove(u' ');
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    // Unlike the validity check, this splits at the last dot; earlier dots are dropped from the
    // base. "My.Long Notes.text" loses its space, splits into "My.LongNotes" and "tex", and ends
    // as "MYLONG~1.TEX".
    const qsizetype dot = name.lastIndexOf(u'.');
    QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).left(3);
    base.remove(u'.');
    if (base.isEmpty())
        return {};
    QString alias = shortNameChars(base.left(6)) + QStringLiteral("~1");
    if (!extension.isEmpty())
        alias += u'.' + shortNameChars(extension);
    return alias;
}

QString wineDriveFolder(const QString& prefix, QChar letter)
{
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
    // Needs an ASCII letter followed by a colon. The size test comes first so that at(0) and at(1)
    // stay within the string.
    if (windowsPath.size() < 2 || windowsPath.at(1) != u':' || !windowsPath.at(0).isLetter() ||
        windowsPath.at(0).unicode() > 127) {
        lookup.state = WinePathLookup::State::Unclear;
        lookup.reason = QStringLiteral("The path does not name a drive of the Wine prefix.");
        return lookup;
    }
    QString current = wineDriveFolder(prefix, windowsPath.at(0));
    if (current.isEmpty()) {
        // The result starts as Missing, so a missing drive other than C:, or a missing prefix,
        // simply means the file is not there. An existing prefix without C: is different: nothing
        // could be searched, so absence must not be claimed.
        if (windowsPath.at(0).toLower() == u'c' && QFileInfo(prefix).isDir()) {
            lookup.state = WinePathLookup::State::Unclear;
            lookup.reason = QStringLiteral("The Wine prefix has no drive C: (neither dosdevices/c: nor drive_c), so "
                                           "nothing in it could be looked for.");
        }
        return lookup;
    }
    // Dropping the first two characters removes "C:", and empty parts are skipped, so doubled
    // backslashes do no harm. "C:\" has no components and leads to the drive folder itself.
    const QStringList components = windowsPath.mid(2).split(u'\\', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < components.size(); ++i) {
        // Tests the folder about to be searched, not the entry just found, so the last component
        // never has to be a folder.
        if (!QFileInfo(current).isDir())
            return lookup; // a folder on the way is missing or is not a folder
        const QString& component = components.at(i);
        QString next = current + u'/' + component;
        // "." and ".." would name the folder itself or its parent, and a slash is a separator on
        // Linux, so one component could lead several levels away.
        if (component == u"." || component == u".." || component.contains(u'/')) {
            lookup.state = WinePathLookup::State::Unclear;
            lookup.reason = QStringLiteral("The path has a part that cannot be looked up: \"%1\".").arg(component);
            return lookup;
        }
        // An exact name wins at once, even when a neighbour differs from it only in case.
        if (!entryExists(next)) {
            QDir dir(current);
            const QStringList entries =
                dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            // An empty listing can mean an empty folder or one that may not be read. Only the
            // readability test tells them apart, and treating both as empty would report a file as
            // absent without having looked.
            if (entries.isEmpty() && !dir.isReadable()) {
                lookup.state = WinePathLookup::State::Unclear;
                lookup.path = current;
                lookup.reason = QStringLiteral("The folder %1 cannot be read.").arg(current);
                return lookup;
            }
            QStringList matches;
            for (const QString& entry : entries) {
                if (entry.compare(component, Qt::CaseInsensitive) == 0)
                    matches.append(entry);
            }
            // Aliases are tried only when no real name fits, so a file actually called
            // "TELLOR~1.LNK" takes precedence. An entry without an alias yields an empty string,
            // which cannot equal a component because empty parts were skipped.
            if (matches.isEmpty()) {
                for (const QString& entry : entries) {
                    if (shortNameAlias(entry).compare(component, Qt::CaseInsensitive) == 0)
                        matches.append(entry);
                }
            }
            if (matches.isEmpty())
                return lookup;
            // "Tellora Clock.lnk" and "Tellora Help.lnk" both get the alias "TELLOR~1.LNK", for
            // example. Picking one could delete the wrong file.
            if (matches.size() > 1) {
                lookup.state = WinePathLookup::State::Unclear;
                lookup.path = current;
                lookup.reason = QStringLiteral("\"%1\" in %2 could mean any of \"%3\", so none was removed.")
                                    .arg(component, current, matches.join(QStringLiteral("\", \"")));
                return lookup;
            }
            next = current + u'/' + matches.constFirst();
        }
        current = next;
    }
    lookup.state = WinePathLookup::State::Found;
    lookup.path = current;
    return lookup;
}
