#pragma once

#include "settings/ToolTip.h"

#include <QDateTime>
#include <QString>

class TrayIcon;

// The one owner of the tray icon's tooltip. It holds what the text is made of (the mode, its
// format and the next alarm's description), makes the text with toolTipText(), and is the only
// writer of the icon's tooltip field.
class TrayToolTip
{
public:
    explicit TrayToolTip(TrayIcon& icon) : m_icon(icon) {}

    // A new mode and format, with the next alarm as it is now (start-up, the Properties dialog).
    // Only the icon's record changes: the caller sends the icon with its other changes.
    void show(ToolTipMode mode, int format, const QString& nextAlarm, const QDateTime& now);
    // The scheduler found another next alarm; while the tooltip shows it, the icon follows at once.
    void nextAlarmChanged(const QString& description);
    // Once a minute the time and date tooltips follow the clock; asked at every tick, it sends the
    // icon only when the text has changed since the last tick or was last written by show().
    void followClock(const QDateTime& now);

    ToolTipMode mode() const { return m_mode; }
    int format() const { return m_format; }
    // The text the icon's record holds.
    const QString& text() const { return m_text; }

private:
    void write(const QString& text);

    TrayIcon& m_icon;
    ToolTipMode m_mode = ToolTipMode::None;
    int m_format = 0;
    QString m_nextAlarm;
    QString m_text;
    // show() wrote the text without the clock's own send; the next minute check sends it even
    // when unchanged.
    bool m_sendAtNextMinute = false;
    // The minute whose text the clock last made, as minutes since the epoch of the local calendar.
    qint64 m_minuteMade = -1;
};
