#pragma once

#include <functional>

#include "EventLog.h"
#include "platform/tray/TrayService.h"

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
        if (onSend)
            onSend(command);
        return answer;
    }

    void attachMenu(QMenu* menu) override { attachedMenu = menu; }
    bool menuShownOnRightClick() const override { return hostShowsMenu; }
    bool waitForNotificationArea(int limitMs) override
    {
        waitedMs.append(limitMs);
        return notificationArea;
    }

    const QList<Sent>& sent() const { return m_sent; }
    void clear() { m_sent.clear(); }

    bool answer = true;
    // Called after each command is recorded.
    std::function<void(TrayCommand)> onSend;
    QMenu* attachedMenu = nullptr;
    // A host that draws the attached menu itself (XEmbed through Qt, most StatusNotifierItem hosts).
    bool hostShowsMenu = false;
    // Whether a notification area is there, now or within the wait.
    bool notificationArea = true;
    QList<int> waitedMs;

private:
    EventLog* m_log;
    QList<Sent> m_sent;
};
