#pragma once

#include "platform/NumberText.h"

#include <QString>
#include <QTime>

#include <cstdint>
#include <optional>

// How setting texts become values. Text that is not a number (or boolean) where one is expected,
// and a number outside the 16-bit range, read as absent: the reader then uses its own default.

// Decimal text to a 16-bit signed number, rounded to the nearest whole number, halves to even.
std::optional<std::int16_t> settingNumber(const QString& text);
// "True"/"False" in any case, or a number: 0 is false, any other number true.
std::optional<bool> settingBoolean(const QString& text);
// True exactly when the text's numeric value is 1 ("2" is false).
std::optional<bool> settingEqualsOne(const QString& text);
// A time of day as a user types it or the settings file holds it: "6:00 AM", "22:30", "22.30",
// "10:30pm", "10 PM", "7:05 a.m.", with seconds or without; an hour alone only with its AM or PM.
// Blanks at the ends are ignored. Empty when the text is not a valid time of day.
std::optional<QTime> settingTimeOfDay(const QString& text);
