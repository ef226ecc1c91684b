#pragma once

#include "Options.h"
#include "SettingsStore.h"
#include "ToolTip.h"

#include <QString>
#include <QTime>

#include <optional>

// What the user chose in the Properties dialog, in the terms the settings file keeps: the dialog
// returns it on OK and Apply, and the program stores it and puts it in force.
struct Properties
{
    // Into the interval list 5, 10, 15, 30, 60 minutes.
    int intervalIndex = 2;
    bool quietPeriodOn = false;
    // Local times of day; kept whether the period is on or not.
    QTime quietStart = Setting::SnoozeStart.fallbackTime();
    QTime quietStop = Setting::SnoozeStop.fallbackTime();
    bool femaleVoice = true;
    bool chimeOn = true;
    // 0-2 the recorded chimes, kCustomChime the file below.
    int chimeType = 2;
    // Stored only with the custom chime: another choice leaves the stored file for later.
    QString customChimeFile;
    bool theTimeIsOn = true;
    bool amPmHoursOn = true;
    // 12 or 24.
    int hourMode = 12;
    // Picture 1-10 of the icon set, or 0 when no button is pressed: the icon in force stays.
    int iconNumber = 2;
    ToolTipMode toolTipMode = ToolTipMode::Date;
    // The index in the date or the time list; none for the other modes, whose format in force and
    // in the file stays.
    std::optional<int> toolTipFormat = 0;
    // The autostart entry, not an Options key.
    bool autostart = false;

    static constexpr int kCustomChime = 3;

    bool operator==(const Properties&) const = default;
};

// Writes the properties' keys in the table's order (all but the autostart entry). Every key is
// tried; false when any could not be written.
bool writeProperties(SettingsStore& store, const Properties& properties);

// The option state with the properties put in force. Muted stays as it is.
OptionState withProperties(OptionState options, const Properties& properties);
