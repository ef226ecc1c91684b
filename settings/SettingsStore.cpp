#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <optional>

#include <sys/stat.h>

namespace {

const QString kSection = QStringLiteral("Options/");

// The file a write replaces: the end of a chain of symbolic links (dotfile managers link the
// settings file into a repository), so the link stays and the file it names gets the new text.
// QSettings writes a temporary file beside the path it is given and renames it over that path.
// Empty for a loop of links.
QString fileBehindLinks(const QString& path)
{
    QString current = path;
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget();   // absolute, also when the link is broken
    }
    return {};
}

// The text of key in section Options; none when the key is absent.
std::optional<QString> storedText(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(kSection + key);
    if (!value.isValid())
        return std::nullopt;
    // A hand-edited value with a comma comes back as a list; rejoin it as it was written.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// Which file a path names: a file renamed into its place is another one.
struct FileIdentity
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

} // namespace

SettingsStore::SettingsStore()
    : SettingsStore(QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tellora"),
                              QStringLiteral("Tellora"))
                        .fileName())
{
}

SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath)) {}

QString SettingsStore::ReadSetting(const QString& key, const QString& defaultText) const
{
    // Read by the same path a write uses, so a value just written is never taken from a stale copy.
    const QString target = fileBehindLinks(m_filePath);
    const QSettings settings(target.isEmpty() ? m_filePath : target, QSettings::IniFormat);
    return storedText(settings, key).value_or(defaultText);
}

bool SettingsStore::WriteSetting(const QString& key, const QString& text)
{
    const QString target = fileBehindLinks(m_filePath);
    if (target.isEmpty())
        return false;
    const QFileInfo info(target);
    if (!info.exists()) {
        QDir().mkpath(info.absolutePath());
        // Created private to the user before QSettings writes into it.
        QFile file(target);
        if (file.open(QIODevice::WriteOnly))
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const std::optional<FileIdentity> before = identityOf(target);
    QSettings settings(target, QSettings::IniFormat);
    if (settings.status() == QSettings::AccessError)
        return false;
    settings.setValue(kSection + key, text);
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    // A file QSettings could not parse is rewritten whole all the same (what it could read, and
    // this value), but the parse's FormatError then hides how the write went. It writes a new
    // file and renames it over the old one, so a new file in its place is the write done.
    if (settings.status() != QSettings::FormatError)
        return false;
    const std::optional<FileIdentity> after = identityOf(target);
    return after && after != before;
}

QString SettingsStore::readProblem() const
{
    const QFileInfo info(m_filePath);
    if (!info.exists())
        return {};
    if (info.isDir())
        return QStringLiteral("%1 is a folder, not a settings file").arg(m_filePath);
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 cannot be read: %2").arg(m_filePath, file.errorString());
    const QSettings settings(m_filePath, QSettings::IniFormat);
    if (settings.status() == QSettings::FormatError)
        return QStringLiteral("%1 is not a valid settings file").arg(m_filePath);
    return {};
}
