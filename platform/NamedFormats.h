#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

// The six named date and time formats. "Short Date" is the locale's short date with a four-digit
// year, so a formatted date always converts back to the same date. The two time formats use the
// C locale's AM/PM text because their text is stored in settings and in the alarm database.
enum class NamedFormat { GeneralDate, LongDate, MediumDate, ShortDate, MediumTime, ShortTime };

QString formatNamed(const QDateTime& moment, NamedFormat format);
QString formatNamed(const QDate& date, NamedFormat format);
QString formatNamed(const QTime& time, NamedFormat format);

// The moment as ISO 8601 at its own offset from UTC, to the second, for scripts:
// 2026-12-24T09:30:00+01:00. The offset is always written, +00:00 included. Empty when invalid.
QString isoMoment(const QDateTime& moment);

// The locale's short date pattern with any two-digit year widened to four digits.
QString shortDatePattern();

// Reads a date written in the "Short Date" form (or ISO yyyy-MM-dd). Empty when not a date.
std::optional<QDate> parseShortDate(const QString& text);

// Reads a time of day as a user or the settings store may write it: "6:00 AM", "06:00 am",
// "10:30:15 PM", "18:00", "18:00:05". Blanks around the text are ignored. Empty when the text
// is not a valid time of day (so "25:99" and "" give nothing).
std::optional<QTime> parseTimeOfDay(const QString& text);
