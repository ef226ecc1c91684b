#pragma once

#include <QString>
#include <QStringList>

// One ordered record of what the fakes were asked to do, shared between them so a test can check
// the order of actions across seams ("sound ended" before "message: ...").
class EventLog
{
public:
    void add(const QString& event) { m_events.append(event); }
    const QStringList& events() const { return m_events; }
    void clear() { m_events.clear(); }

private:
    QStringList m_events;
};
