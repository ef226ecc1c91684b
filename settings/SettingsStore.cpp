#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kSection = QStringLiteral("Options/");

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
    const QSettings settings(m_filePath, QSettings::IniFormat);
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
    const QFileInfo info(m_filePath);
    if (!info.exists()) {
        QDir().mkpath(info.absolutePath());
        // Created private to the user before QSettings writes into it.
        QFile file(m_filePath);
        if (file.open(QIODevice::WriteOnly))
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QSettings settings(m_filePath, QSettings::IniFormat);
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
