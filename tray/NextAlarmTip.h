#pragma once

#include "alarms/AlarmScheduler.h"
#include "platform/TrayIcon.h"

// The scheduler's next-alarm announcement wired straight to a bare TrayIcon, for driving the
// scheduler without the program: while the icon shows the next alarm, it follows every
// announcement. The program itself goes through TrayToolTip.
inline void showNextAlarmTip(TrayIcon& tray, const NextAlarm& next)
{
    if (!tray.shownToolTip().startsWith(QLatin1String("Next Alarm:")))
        return;
    tray.SetToolTipText(QStringLiteral("Next Alarm: ") + next.NextAlarmDescription);
    tray.ModifyTrayIcon();
}
