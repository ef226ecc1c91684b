#pragma once

#include "SettingsStore.h"
#include "ToolTip.h"

#include <QString>

#include <cstdint>

// Keys of section Options, as stored.
namespace Key {
inline const QString Interval = QStringLiteral("Interval");
inline const QString Snooze = QStringLiteral("Snooze");
inline const QString SnoozeStart = QStringLiteral("Snooze Start");
inline const QString SnoozeStop = QStringLiteral("Snooze Stop");
inline const QString FemaleVoice = QStringLiteral("Female Voice");
inline const QString Chime = QStringLiteral("Chime");
inline const QString ChimeType = QStringLiteral("Chime Type");
inline const QString CustomChimeFile = QStringLiteral("Custom Chime File");
inline const QString TheTimeIs = QStringLiteral("The Time Is");
inline const QString AmPmHours = QStringLiteral("AM/PM/Hours");
inline const QString HourMode = QStringLiteral("12/24 Hours");
inline const QString Icon = QStringLiteral("Icon");
inline const QString ToolTip = QStringLiteral("ToolTip");
inline const QString ToolTipType = QStringLiteral("ToolTip Type");
} // namespace Key

// Defaults, as each reader applies them when a key is absent.
namespace Default {
inline constexpr int Interval = 2;
inline const QString SnoozeStart = QStringLiteral("12:00 AM");
inline const QString SnoozeStop = QStringLiteral("6:00 AM");
inline constexpr int ChimeType = 2;
inline constexpr int HourMode = 12;
inline constexpr int Icon = 2;
inline const QString ToolTip = QStringLiteral("Date");
} // namespace Default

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

// Readers of one key with the default applied when the key is absent or its text is unusable.
int readNumber(const SettingsStore& store, const QString& key, int defaultValue);
bool readBoolean(const SettingsStore& store, const QString& key, bool defaultValue);
bool readEqualsOne(const SettingsStore& store, const QString& key, bool defaultValue);

// The option state after LoadOptions, and the icon it chose.
struct LoadedOptions
{
    OptionState options;
    // Number of the icon of the icon set to show (1-10), or 0 when the program's own icon is kept.
    int iconNumber = 0;
};

// Fills the option state from the store. Muted stays false.
LoadedOptions LoadOptions(const SettingsStore& store);
