#pragma once

#include "EventLog.h"
#include "platform/TrayService.h"

#include <QList>
#include <QString>

// Records every command sent to the notification area with a copy of the record and the tooltip
// it would show. Answers true unless told otherwise.
class FakeTrayService final : public TrayService
{
public:
    struct Sent
    {
        TrayCommand command;
        TrayIconRecord record;
        QString toolTip;   // shownToolTip(record) at the time of sending
    };

    explicit FakeTrayService(EventLog* log = nullptr) : m_log(log) {}

    bool send(TrayCommand command, const TrayIconRecord& record) override
    {
        m_sent.append({command, record, shownToolTip(record)});
        if (m_log)
            m_log->add(QStringLiteral("tray %1: %2").arg(int(command)).arg(m_sent.last().toolTip));
        return answer;
    }

    const QList<Sent>& sent() const { return m_sent; }
    void clear() { m_sent.clear(); }

    bool answer = true;

private:
    EventLog* m_log;
    QList<Sent> m_sent;
};
