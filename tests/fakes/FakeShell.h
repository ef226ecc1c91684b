/*
 * Stands in for the real shell in tests: nothing is started, each request is kept in order and, if
 * there is a log, also written there beside the other fakes' events. A test may set a callback to
 * choose the result of each call.
 */
#pragma once

#include "EventLog.h"
#include "platform/Shell.h"

#include <QList>
#include <QString>

#include <functional>

// Records opens and command lines. By default open() fails and runCommandLine() succeeds; set
// openResult / commandLineResult to decide per call.
class FakeShell final : public Shell
{
public:
    struct Opened
    {
        QString file;
        QString parameters;
    };

    explicit FakeShell(EventLog* log = nullptr) : m_log(log) {}

    bool open(const QString& file, const QString& parameters) override
    {
        // Recorded before openResult runs, so the callback already finds its own call in opened().
        m_opened.append({file, parameters});
        if (m_log)
            m_log->add(QStringLiteral("open: %1 | %2").arg(file, parameters));
        return openResult ? openResult(file, parameters) : false;
    }

    bool runCommandLine(const QString& commandLine) override
    {
        m_commandLines.append(commandLine);
        if (m_log)
            m_log->add(QStringLiteral("run: %1").arg(commandLine));
        return commandLineResult ? commandLineResult(commandLine) : true;
    }

    const QList<Opened>& opened() const { return m_opened; }
    const QStringList& commandLines() const { return m_commandLines; }
    void clear()
    {
        // The shared log and the two callbacks are left as they are.
        m_opened.clear();
        m_commandLines.clear();
    }

    std::function<bool(const QString& file, const QString& parameters)> openResult;
    std::function<bool(const QString& commandLine)> commandLineResult;

private:
    // Not owned and may be null; it must outlive this object.
    EventLog* m_log;
    QList<Opened> m_opened;
    QStringList m_commandLines;
};
