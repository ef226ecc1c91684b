#include "Options.h"

#include "Conversions.h"

std::int16_t intervalMinutesForIndex(int index)
{
    static constexpr std::int16_t kMinutes[] = {5, 10, 15, 30, 60};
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

int readNumber(const SettingsStore& store, const QString& key, int defaultValue)
{
    return settingNumber(store.ReadSetting(key, QString::number(defaultValue))).value_or(defaultValue);
}

bool readBoolean(const SettingsStore& store, const QString& key, bool defaultValue)
{
    const QString text = store.ReadSetting(key, defaultValue ? QStringLiteral("True") : QStringLiteral("False"));
    return settingBoolean(text).value_or(defaultValue);
}

bool readEqualsOne(const SettingsStore& store, const QString& key, bool defaultValue)
{
    return settingEqualsOne(store.ReadSetting(key, defaultValue ? QStringLiteral("1") : QStringLiteral("0")))
        .value_or(defaultValue);
}

LoadedOptions LoadOptions(const SettingsStore& store)
{
    LoadedOptions loaded;
    OptionState& o = loaded.options;
    o.IntervalMinutes = intervalMinutesForIndex(readNumber(store, Key::Interval, Default::Interval));
    o.QuietPeriodOn = readBoolean(store, Key::Snooze, false);
    o.FemaleVoice = readBoolean(store, Key::FemaleVoice, true);
    o.ChimeOn = readEqualsOne(store, Key::Chime, true);
    const int chimeType = readNumber(store, Key::ChimeType, Default::ChimeType);
    o.ChimeType = static_cast<std::int16_t>(chimeType > 3 ? 2 : chimeType);
    o.TheTimeIsOn = readEqualsOne(store, Key::TheTimeIs, true);
    o.AmPmHoursOn = readEqualsOne(store, Key::AmPmHours, true);
    o.HourMode = static_cast<std::int16_t>(readNumber(store, Key::HourMode, Default::HourMode));
    const int icon = readNumber(store, Key::Icon, Default::Icon);
    loaded.iconNumber = (icon >= 1 && icon <= kIconCount) ? icon : 0;
    const QString toolTip = store.ReadSetting(Key::ToolTip, Default::ToolTip);
    o.ToolTipFormat = static_cast<std::int16_t>(readNumber(store, Key::ToolTipType, 0));
    o.ToolTipMode = toolTipModeForText(toolTip);
    o.Muted = false;
    return loaded;
}
