#pragma once

#include "alarms/AlarmScheduler.h"
#include "platform/TrayIcon.h"

// While the tooltip shows the next alarm, it follows every change of it.
inline void showNextAlarmTip(TrayIcon& tray, const NextAlarm& next)
{
    static const QString prefix = QStringLiteral("Next Alarm:");
    if (tray.tipPrefix(prefix.size()) != prefix)
        return;
    tray.SetToolTipText(QStringLiteral("Next Alarm: ") + next.NextAlarmDescription);
    tray.ModifyTrayIcon();
}
