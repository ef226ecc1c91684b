#pragma once

#include <QString>
#include <QStringList>

// Starting programs and opening documents, as an alarm's Program action needs.
class Shell
{
public:
    virtual ~Shell() = default;
    // Opens file with parameters: an executable is started with the parameters split by quoting
    // rules, a .desktop launcher as the desktop starts it, anything else (document, URL) with its
    // associated program. Returns false when nothing could be started.
    virtual bool open(const QString& file, const QString& parameters) = 0;
    // Starts a command line: split into program and arguments by the usual quoting rules and
    // started directly, without a shell, so nothing in it is interpreted. False when not started.
    virtual bool runCommandLine(const QString& commandLine) = 0;
};
