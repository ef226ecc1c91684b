#pragma once

#include "alarms/core/AlarmDatabase.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

#include <optional>

// When an alarm runs. Each field holds its value when its text reads; a field whose text is not
// the value's own form (or does not read at all, as in hand-edited rows) also keeps that text, so
// that a field nobody set goes back exactly as it came. Setting a field drops its kept text.
struct Schedule
{
    // The Run option: the number the Frequency text starts with, when it is one of the codes.
    std::optional<Frequency> frequency;
    // The time of day, alone or after a date; the Hourly minutes are its minute.
    std::optional<QTime> time;
    // The date, in the "Short Date" form (or yyyy-MM-dd).
    std::optional<QDate> date;
    // The Hourly minutes, the Daily day list or the Monthly day, as text; read by otherNumber and
    // weekdayFlag.
    QString other;

    // The texts kept for the fields above; none while the field is in its own form.
    std::optional<QString> frequencyText;
    std::optional<QString> timeText;
    std::optional<QString> dateText;

    void setFrequency(Frequency value)
    {
        frequency = value;
        frequencyText.reset();
    }
    void setTime(const QTime& value)
    {
        time = value;
        timeText.reset();
    }
    void setDate(const QDate& value)
    {
        date = value;
        dateText.reset();
    }

    bool operator==(const Schedule&) const = default;
};

// The schedule as the alarm editor carries it, in four texts: the Frequency code, the time of day
// ("Medium Time", with seconds "hh:mm:ss AP"), the date ("Short Date") and Other.
struct ScheduleTexts
{
    QString frequency;
    QString time;
    QString date;
    QString other;

    bool operator==(const ScheduleTexts&) const = default;
};

Schedule scheduleFromTexts(const ScheduleTexts& texts);
ScheduleTexts scheduleTexts(const Schedule& schedule);

// The schedule fields of a row, and their editor texts.
enum class ScheduleField { Frequency, Time, Date, Other };

// The text the editor shows for a stored schedule field: a stored Date in the "Short Date" form,
// a stored Time as its time of day, anything else as its text (null as the empty text).
QString scheduleFieldText(ScheduleField field, const QVariant& stored);
// The value stored for an editor text; nothing when the field cannot hold that text (the stored
// value then stays as it is).
std::optional<QVariant> scheduleFieldValue(ScheduleField field, const QString& text);

// The schedule of a stored row, read through the editor's texts.
Schedule scheduleOfRow(const AlarmRow& row);
// Writes schedule into row the way the editor does: a field whose text is the one the row already
// shows, or whose text the field cannot hold, stays as it is stored.
void storeSchedule(const Schedule& schedule, AlarmRow& row);

// A time of day, alone or after a "Short Date" ("9:30 AM", "03/05/2024 9:30 AM").
std::optional<QTime> timeInText(const QString& text);
// The editor's text of a time of day: "Medium Time", or "hh:mm:ss AP" when it has seconds.
QString scheduleTimeText(const QTime& time);
