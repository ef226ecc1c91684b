#pragma once

#include "UninstallSteps.h"

#include <QString>
#include <QStringList>

#include <optional>

// The removal on Linux, where Tellora 2.0 can only have been installed into a Wine prefix: the
// machine keys live in <prefix>/system.reg (a symbolic link there is followed, never replaced),
// drive C: is <prefix>/dosdevices/c:, or <prefix>/drive_c without that link.
class WinePrefixBackend final : public UninstallBackend
{
public:
    // serverRoots: where a wineserver of the prefix would keep its lock (see wineServerRoots()).
    WinePrefixBackend(QString prefix, QStringList serverRoots, std::string windowsDirectory = "C:\\windows");

    // $WINEPREFIX, else ~/.wine.
    static QString prefixFromEnvironment();

    StepResult deleteMachineKey(const std::string& path) override;
    unsigned getWindowsDirectory(char* buffer, unsigned size) override;
    // Removes the file only when its folder's real path lies inside the prefix's; a file reached
    // through a link that leads out is left, and reported with the place it leads to.
    StepResult deleteFile(const std::string& path) override;
    // Where Wine keeps the Start menu: C:\ProgramData for all users and, for each folder in
    // C:\users, AppData\Roaming (current prefixes) and "Start Menu" (old ones). The Start menu in
    // the Windows directory, of the oldest prefixes, is the table's own path.
    std::vector<std::string> startMenuFolders(StartMenuFolder folder) override;

    // Whether realPath is realFolder or lies below it; both are real paths (no links, no "..").
    static bool liesWithin(const QString& realPath, const QString& realFolder);

private:
    StepResult writeRegistry(const QString& file, const QByteArray& content);

    QString realPrefix() const;
    // The real path of the folder open as dirFd and reached as path; none when the two differ.
    static std::optional<QString> realFolderOf(int dirFd, const QString& path);

    QString m_prefix;
    QStringList m_serverRoots;
    std::string m_windowsDirectory;
};
