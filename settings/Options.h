#pragma once

#include "SettingsStore.h"
#include "ToolTip.h"

#include <QString>
#include <QTime>

#include <cstdint>

// The kinds of setting, by how their text is written and read back. Each holds the key as stored
// and the default its readers apply when the key is absent or its text is unusable.

// Decimal text, written with QString::number.
struct NumberSetting
{
    QString key;
    int fallback;
};
// "True" or "False"; read also as a number, 0 false and any other true.
struct BooleanSetting
{
    QString key;
    bool fallback;
};
// "1" or "0"; on exactly when the number is 1, so a hand-edited "2" is off.
struct EqualsOneSetting
{
    QString key;
    bool fallback;
};
// Free text, read and written as it is.
struct TextSetting
{
    QString key;
    QString fallback;
};
// A time of day, written in the "Medium Time" form. Read with settingTimeOfDay, by the dialog from
// its box and by the clock tick from the file, so both take a hand-edited text to mean one time; the
// dialog shows the text as stored until it is applied.
struct TimeOfDaySetting
{
    QString key;
    QString fallback;
    // The fallback as a time; midnight should the fallback itself not parse.
    QTime fallbackTime() const;
    // The time a text means: the text as a time of day, else the fallback.
    QTime timeOf(const QString& text) const;
};

// Every key of section Options, in the order writeProperties writes them. Where a reader goes its
// own way from the entry, the line under the entry says how; the reader carries the why.
namespace Setting {
inline const NumberSetting Interval{QStringLiteral("Interval"), 2};
// An index off the interval table counts as the default: 15 minutes, or the dialog's entry "15".
inline const BooleanSetting Snooze{QStringLiteral("Snooze"), false};
inline const TimeOfDaySetting SnoozeStart{QStringLiteral("Snooze Start"), QStringLiteral("12:00 AM")};
inline const TimeOfDaySetting SnoozeStop{QStringLiteral("Snooze Stop"), QStringLiteral("6:00 AM")};
inline const BooleanSetting FemaleVoice{QStringLiteral("Female Voice"), true};
inline const EqualsOneSetting Chime{QStringLiteral("Chime"), true};
inline const NumberSetting ChimeType{QStringLiteral("Chime Type"), 2};
// Start-up turns only a type above 3 into the default and keeps a negative one (it plays no
// chime); the dialog selects the default's entry for any number off its list.
inline const TextSetting CustomChimeFile{QStringLiteral("Custom Chime File"), QString()};
inline const EqualsOneSetting TheTimeIs{QStringLiteral("The Time Is"), true};
inline const EqualsOneSetting AmPmHours{QStringLiteral("AM/PM/Hours"), true};
inline const NumberSetting HourMode{QStringLiteral("12/24 Hours"), 12};
// Start-up takes any number as read; the dialog does not read the key but shows the mode in force.
inline const NumberSetting Icon{QStringLiteral("Icon"), 2};
// A number off the icon set keeps the program's own icon at start-up and presses no button in the
// dialog; writeProperties writes 11 when no button is pressed.
inline const TextSetting ToolTip{QStringLiteral("ToolTip"), QStringLiteral("Date")};
// Read as a tooltip mode, matched exactly: any text but "Time", "Alarm" or "None" is the date.
inline const NumberSetting ToolTipType{QStringLiteral("ToolTip Type"), 0};
// Start-up takes any number as read; each of the dialog's format lists selects its first entry
// for an index off that list. Written only with the "Date" and "Time" tooltips.
} // namespace Setting

inline constexpr int kIconCount = 10;


// The settings in force in the running program.
struct OptionState
{
    std::int16_t IntervalMinutes = 15; // 0: no interval announcements (inside the quiet period)
    bool ChimeOn = true;
    std::int16_t ChimeType = 2;
    bool TheTimeIsOn = true;
    bool AmPmHoursOn = true;
    std::int16_t HourMode = 12;
    bool FemaleVoice = true;
    bool QuietPeriodOn = false;
    bool Muted = false;
    ::ToolTipMode ToolTipMode = ::ToolTipMode::Date;
    std::int16_t ToolTipFormat = 0;

    bool operator==(const OptionState&) const = default;
};

// Interval index 0-4 to minutes 5, 10, 15, 30, 60; any other index gives 15.
std::int16_t intervalMinutesForIndex(int index);
// "Time" 1, "Alarm" 3, "None" 4, any other text 2: exact and case-sensitive.
ToolTipMode toolTipModeForText(const QString& text);
// The text the "ToolTip" key stores for a mode: "Time", "Date", "Alarm" or "None".
QString textForToolTipMode(ToolTipMode mode);

// One setting read with its entry's default applied when the key is absent or its text unusable.
int readSetting(const SettingsStore& store, const NumberSetting& setting);
bool readSetting(const SettingsStore& store, const BooleanSetting& setting);
bool readSetting(const SettingsStore& store, const EqualsOneSetting& setting);
QString readSetting(const SettingsStore& store, const TextSetting& setting);
// The stored text, not yet a time: the dialog shows it as the user or the file left it.
QString readSetting(const SettingsStore& store, const TimeOfDaySetting& setting);
// The time the key holds, read as the dialog reads its box (TimeOfDaySetting::timeOf).
QTime readTimeOfDay(const SettingsStore& store, const TimeOfDaySetting& setting);

// One setting written in its kind's text. False when the file cannot be written.
bool writeSetting(SettingsStore& store, const NumberSetting& setting, int value);
bool writeSetting(SettingsStore& store, const BooleanSetting& setting, bool value);
bool writeSetting(SettingsStore& store, const EqualsOneSetting& setting, bool value);
bool writeSetting(SettingsStore& store, const TextSetting& setting, const QString& value);
bool writeSetting(SettingsStore& store, const TimeOfDaySetting& setting, QTime value);

// The quiet period's two ends as the file holds them, each read by readTimeOfDay, whether the
// period is on or not. Local times of day; start after stop spans midnight, start equal to stop is
// no period.
struct QuietPeriod
{
    QTime start;
    QTime stop;
    bool operator==(const QuietPeriod&) const = default;
};
QuietPeriod readQuietPeriod(const SettingsStore& store);

// The option state after LoadOptions, and the icon it chose.
struct LoadedOptions
{
    OptionState options;
    // Number of the icon of the icon set to show (1-10), or 0 when the program's own icon is kept.
    int iconNumber = 0;
};

// Fills the option state from the store. Muted stays false.
LoadedOptions LoadOptions(const SettingsStore& store);
