/*
 * Maps typed setting descriptions to stored text and back, and assembles the program's start-up
 * options from them. The overload chosen by a setting's type fixes its text form, so reading and
 * writing agree on it. LoadOptions runs the readers one by one and then applies the range rules
 * that belong to single keys. Nothing is cached here: each read goes to the store it is given.
 */
#include "Options.h"

#include "Conversions.h"

#include "platform/NamedFormats.h"

QTime TimeOfDaySetting::fallbackTime() const
{
    return settingTimeOfDay(fallback).value_or(QTime(0, 0));
}

QTime TimeOfDaySetting::timeOf(const QString& text) const
{
    return settingTimeOfDay(text).value_or(fallbackTime());
}

std::int16_t intervalMinutesForIndex(int index)
{
    static constexpr std::int16_t kMinutes[] = {5, 10, 15, 30, 60};
    // The bound 4 is the last slot of kMinutes and has to move with the table.
    if (index < 0 || index > 4)
        return 15;
    return kMinutes[index];
}

ToolTipMode toolTipModeForText(const QString& text)
{
    if (text == QLatin1String("Time"))
        return ToolTipMode::Time;
    if (text == QLatin1String("Alarm"))
        return ToolTipMode::Alarm;
    if (text == QLatin1String("None"))
        return ToolTipMode::None;
    return ToolTipMode::Date;
}

QString textForToolTipMode(ToolTipMode mode)
{
    switch (mode) {
    case ToolTipMode::Time:
        return QStringLiteral("Time");
    case ToolTipMode::Alarm:
        return QStringLiteral("Alarm");
    case ToolTipMode::None:
        return QStringLiteral("None");
    case ToolTipMode::Date:
        // Leaves the switch for the return below, which also serves a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("Date");
}

namespace {

QString trueFalse(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString oneZero(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

int readSetting(const SettingsStore& store, const NumberSetting& setting)
{
    // The default is applied in two places: the store gets it as text for an absent key, and
    // value_or covers text that is present but unusable. For Interval, a missing key and the text
    // "abc" both give 2.
    return settingNumber(store.ReadSetting(setting.key, QString::number(setting.fallback)))
        .value_or(setting.fallback);
}

bool readSetting(const SettingsStore& store, const BooleanSetting& setting)
{
    return settingBoolean(store.ReadSetting(setting.key, trueFalse(setting.fallback))).value_or(setting.fallback);
}

bool readSetting(const SettingsStore& store, const EqualsOneSetting& setting)
{
    // The default is handed over as "1" or "0" because settingEqualsOne reads numbers only; "True"
    // would count as unusable text.
    return settingEqualsOne(store.ReadSetting(setting.key, oneZero(setting.fallback))).value_or(setting.fallback);
}

QString readSetting(const SettingsStore& store, const TextSetting& setting)
{
    return store.ReadSetting(setting.key, setting.fallback);
}

QString readSetting(const SettingsStore& store, const TimeOfDaySetting& setting)
{
    return store.ReadSetting(setting.key, setting.fallback);
}

QTime readTimeOfDay(const SettingsStore& store, const TimeOfDaySetting& setting)
{
    // Two steps: the raw text comes first, then timeOf replaces an unreadable one. A Snooze Stop
    // of "soon" therefore gives 6:00.
    return setting.timeOf(readSetting(store, setting));
}

QuietPeriod readQuietPeriod(const SettingsStore& store)
{
    return QuietPeriod{readTimeOfDay(store, Setting::SnoozeStart), readTimeOfDay(store, Setting::SnoozeStop)};
}

bool writeSetting(SettingsStore& store, const NumberSetting& setting, int value)
{
    return store.WriteSetting(setting.key, QString::number(value));
}

bool writeSetting(SettingsStore& store, const BooleanSetting& setting, bool value)
{
    return store.WriteSetting(setting.key, trueFalse(value));
}

bool writeSetting(SettingsStore& store, const EqualsOneSetting& setting, bool value)
{
    return store.WriteSetting(setting.key, oneZero(value));
}

bool writeSetting(SettingsStore& store, const TextSetting& setting, const QString& value)
{
    return store.WriteSetting(setting.key, value);
}

bool writeSetting(SettingsStore& store, const TimeOfDaySetting& setting, QTime value)
{
    return store.WriteSetting(setting.key, formatNamed(value, NamedFormat::MediumTime));
}

LoadedOptions LoadOptions(const SettingsStore& store)
{
    LoadedOptions loaded;
    OptionState& o = loaded.options;
    // The stored number is an index, not minutes: 1 gives 10 minutes, and 7 is readable as a
    // number but off the table, so it gives 15.
    o.IntervalMinutes = intervalMinutesForIndex(readSetting(store, Setting::Interval));
    o.QuietPeriodOn = readSetting(store, Setting::Snooze);
    o.FemaleVoice = readSetting(store, Setting::FemaleVoice);
    o.ChimeOn = readSetting(store, Setting::Chime);
    // Only a type above 3 falls back; a negative one is kept and plays no chime.
    const int chimeType = readSetting(store, Setting::ChimeType);
    // A stored 5 becomes 2, while 3 and -1 pass unchanged. The cast loses nothing, since
    // settingNumber already limits values to 16 bits.
    o.ChimeType = static_cast<std::int16_t>(chimeType > 3 ? Setting::ChimeType.fallback : chimeType);
    o.TheTimeIsOn = readSetting(store, Setting::TheTimeIs);
    o.AmPmHoursOn = readSetting(store, Setting::AmPmHours);
    // Taken as read: the composer tests for exactly 12 and exactly 24 itself.
    o.HourMode = static_cast<std::int16_t>(readSetting(store, Setting::HourMode));
    const int icon = readSetting(store, Setting::Icon);
    // An off-set number such as the 11 from writeProperties becomes 0 here.
    loaded.iconNumber = (icon >= 1 && icon <= kIconCount) ? icon : 0;
    const QString toolTip = readSetting(store, Setting::ToolTip);
    // Loaded whatever the tooltip mode is, so the format is also filled in when the mode is Alarm
    // or None.
    o.ToolTipFormat = static_cast<std::int16_t>(readSetting(store, Setting::ToolTipType));
    o.ToolTipMode = toolTipModeForText(toolTip);
    // Muting has no key in the store, so a loaded state starts unmuted.
    o.Muted = false;
    return loaded;
}
