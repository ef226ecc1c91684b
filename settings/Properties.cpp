/*
 * Carries one set of dialog choices to two places: the settings store and the option state of the
 * running program. The two functions are independent, so a failed write does not keep the choices
 * from being put in force.
 */
#include "Properties.h"

bool writeProperties(SettingsStore& store, const Properties& p)
{
    bool written = true;
    const auto save = [&](const auto& setting, const auto& value) {
        // The write stands to the left of && so that it still runs after an earlier failure. In
        // the other order, the first failure would skip the keys that follow.
        written = writeSetting(store, setting, value) && written;
    };
    save(Setting::Interval, p.intervalIndex);
    save(Setting::Snooze, p.quietPeriodOn);
    save(Setting::SnoozeStart, p.quietStart);
    save(Setting::SnoozeStop, p.quietStop);
    save(Setting::FemaleVoice, p.femaleVoice);
    save(Setting::Chime, p.chimeOn);
    save(Setting::ChimeType, p.chimeType);
    if (p.chimeType == Properties::kCustomChime)
        save(Setting::CustomChimeFile, p.customChimeFile);
    save(Setting::TheTimeIs, p.theTimeIsOn);
    save(Setting::AmPmHours, p.amPmHoursOn);
    save(Setting::HourMode, p.hourMode);
    // 11: one past the set, which start-up reads as "keep the program's own icon".
    save(Setting::Icon, p.iconNumber >= 1 && p.iconNumber <= kIconCount ? p.iconNumber : kIconCount + 1);
    save(Setting::ToolTip, textForToolTipMode(p.toolTipMode));
    if (p.toolTipFormat)
        save(Setting::ToolTipType, *p.toolTipFormat);
    return written;
}

// Works on a copy and returns it, leaving the caller's state untouched until it assigns the
// result. The quiet period's times, the chime file and the icon number have no field in
// OptionState and are not carried over here.
OptionState withProperties(OptionState options, const Properties& p)
{
    options.IntervalMinutes = intervalMinutesForIndex(p.intervalIndex);
    options.QuietPeriodOn = p.quietPeriodOn;
    options.FemaleVoice = p.femaleVoice;
    options.ChimeOn = p.chimeOn;
    options.ChimeType = static_cast<std::int16_t>(p.chimeType);
    options.TheTimeIsOn = p.theTimeIsOn;
    options.AmPmHoursOn = p.amPmHoursOn;
    options.HourMode = static_cast<std::int16_t>(p.hourMode);
    options.ToolTipMode = p.toolTipMode;
    if (p.toolTipFormat)
        options.ToolTipFormat = static_cast<std::int16_t>(*p.toolTipFormat);
    return options;
}
