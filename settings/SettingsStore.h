#pragma once

#include <QString>

// The per-user settings store: an INI file, section "Options", every value a short text.
// Nothing is cached: each read goes to the file, so a value written by one part of the program
// (or another process, after sync) is seen by the next read.
class SettingsStore
{
public:
    // The user's file: ~/.config/Tellora/Tellora.ini (follows XDG_CONFIG_HOME).
    SettingsStore();
    // A store on the given INI file, for tests and tools.
    explicit SettingsStore(QString filePath);

    const QString& filePath() const { return m_filePath; }

    // The stored text of key in section Options, or defaultText when the key is absent.
    QString ReadSetting(const QString& key, const QString& defaultText) const;
    // Stores text under key, creating the file, section and key when missing. Returns false
    // (and leaves the file as it was) when the file cannot be written. A file that cannot be parsed
    // is replaced by what could be read of it, with the new value.
    bool WriteSetting(const QString& key, const QString& text);

    // A sentence naming why the file cannot be read, or empty when it can (or does not exist yet).
    QString readProblem() const;

private:
    QString m_filePath;
};
