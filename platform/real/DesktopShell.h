#pragma once

#include "platform/Shell.h"

#include <QString>
#include <QStringList>

#include <optional>

// The desktop's way of starting programs, never through a shell: an executable (a path, or a
// name found on PATH) is started detached with the parameters split by quoting rules; a .desktop
// launcher by its Exec line, parsed here by the desktop-entry quoting rules; anything else (a
// document, a URL) with its associated program through QDesktopServices.
// open() stays quiet when the file does not exist, because a failed open is followed by the
// command-line start of the same text, and that prints the one line about the missing program.
class DesktopShell final : public Shell
{
public:
    bool open(const QString& file, const QString& parameters) override;
    bool runCommandLine(const QString& commandLine) override;

    // The program and arguments of a launcher file's Exec line with the field codes filled from
    // arguments (%f/%u the first, %F/%U all, %c the name, %k the file; others dropped). Empty when
    // the file has no usable [Desktop Entry] Exec line.
    static std::optional<QStringList> desktopEntryCommand(const QString& launcherPath, const QStringList& arguments);
};
