#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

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
    const QVariant value = settings.value(kSection + key);
    if (!value.isValid())
        return defaultText;
    // A hand-edited value with a comma comes back as a list; rejoin it as it was written.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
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
    QSettings settings(target, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return false;
    settings.setValue(kSection + key, text);
    settings.sync();
    return settings.status() == QSettings::NoError;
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
