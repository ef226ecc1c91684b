#include "TrayToolTip.h"

#include "platform/tray/TrayIcon.h"

namespace {

qint64 localMinute(const QDateTime& moment)
{
    return moment.date().toJulianDay() * 1440 + moment.time().hour() * 60 + moment.time().minute();
}

} // namespace

void TrayToolTip::write(const QString& text)
{
    m_icon.SetToolTipText(text);
    m_text = text;
}

void TrayToolTip::show(ToolTipMode mode, int format, const QString& nextAlarm, const QDateTime& now)
{
    m_mode = mode;
    m_format = format;
    m_nextAlarm = nextAlarm;
    write(toolTipText(mode, format, now, nextAlarm));
    m_sendAtNextMinute = true;
}

void TrayToolTip::nextAlarmChanged(const QString& description)
{
    m_nextAlarm = description;
    if (m_mode != ToolTipMode::Alarm)
        return;
    // The alarm text does not depend on the moment.
    const QString text = toolTipText(m_mode, m_format, QDateTime(), description);
    if (text == m_text)
        return;
    write(text);
    m_icon.ModifyTrayIcon();
}

void TrayToolTip::followClock(const QDateTime& now)
{
    if (m_mode != ToolTipMode::Time && m_mode != ToolTipMode::Date)
        return;
    // Both kinds change at most once a minute: within the minute last made the text cannot
    // differ, so it is not formatted again.
    const qint64 minute = localMinute(now);
    if (minute == m_minuteMade && !m_sendAtNextMinute)
        return;
    m_minuteMade = minute;
    const QString text = toolTipText(m_mode, m_format, now, m_nextAlarm);
    if (text == m_text && !m_sendAtNextMinute)
        return;
    write(text);
    m_icon.ModifyTrayIcon();
    m_sendAtNextMinute = false;
}
