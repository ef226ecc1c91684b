#pragma once

#include "UninstallSteps.h"

#include <QString>
#include <QStringList>

// The removal on Linux, where Tellora 2.0 can only have been installed into a Wine prefix: the
// machine keys live in <prefix>/system.reg, drive C: is <prefix>/dosdevices/c:.
class WinePrefixBackend final : public UninstallBackend
{
public:
    // serverRoots: where a wineserver of the prefix would keep its lock (see wineServerRoots()).
    WinePrefixBackend(QString prefix, QStringList serverRoots, std::string windowsDirectory = "C:\\windows");

    // $WINEPREFIX, else ~/.wine.
    static QString prefixFromEnvironment();

    StepResult deleteMachineKey(const std::string& path) override;
    unsigned getWindowsDirectory(char* buffer, unsigned size) override;
    StepResult deleteFile(const std::string& path) override;

private:
    StepResult writeRegistry(const QString& file, const QByteArray& content);

    QString m_prefix;
    QStringList m_serverRoots;
    std::string m_windowsDirectory;
};
