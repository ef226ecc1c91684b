/*
 * Moves an alarm's schedule between three shapes: the variants of a stored row, the editor's four
 * texts, and the typed Schedule. A row is read by turning each field into its text and parsing the
 * texts; storing runs the same path backwards and touches only fields whose text changed. A text
 * that is not its value's own form travels beside the value, so a field nobody sets comes out as
 * it came in. The functions share no state, and a text that cannot be read gives an empty
 * optional, not an error.
 */
#include "Schedule.h"

#include "platform/NamedFormats.h"
#include "platform/NumberText.h"

#include <QLocale>

namespace {

QString frequencyForm(Frequency frequency)
{
    return QString::number(int(frequency));
}

QString dateForm(const QDate& date)
{
    return formatNamed(date, NamedFormat::ShortDate);
}

// A value with the text it came as when that is not the value's own form; no value keeps the text.
template <typename T, typename Read, typename Form>
void readField(const QString& text, Read read, Form form, std::optional<T>& value, std::optional<QString>& kept)
{
    value = read(text);
    // The round trip decides: a Frequency text that reads as 2 but is not exactly "2" keeps both
    // the value 2 and the text.
    if (!value || form(*value) != text)
        kept = text;
}

template <typename T, typename Form>
QString fieldText(const std::optional<T>& value, const std::optional<QString>& kept, Form form)
{
    // Kept text wins over the value, so code that assigns a field directly, without the setter
    // that drops the kept text, would see its new value ignored here.
    if (kept || !value)
        return kept.value_or(QString());
    return form(*value);
}

std::optional<Frequency> frequencyInText(const QString& text)
{
    const double number = numberInText(text);
    // A fraction is cut to its whole part: 3.7 gives code 3, while 4.5 is above the bound and
    // gives nothing.
    if (number >= 0 && number <= 4)
        return static_cast<Frequency>(int(number));
    return std::nullopt;
}

const QVariant& storedField(const AlarmRow& row, ScheduleField field)
{
    switch (field) {
    case ScheduleField::Frequency:
        return row.frequency;
    case ScheduleField::Time:
        return row.time;
    case ScheduleField::Date:
        return row.date;
    case ScheduleField::Other:
        break;
    }
    return row.other;
}

QVariant& storedField(AlarmRow& row, ScheduleField field)
{
    // The cast removes only the const that std::as_const added to a row the caller may change, so
    // both overloads share one switch.
    return const_cast<QVariant&>(storedField(std::as_const(row), field));
}

} // namespace

std::optional<QTime> timeInText(const QString& text)
{
    if (const std::optional<QTime> time = parseTimeOfDay(text))
        return time;
    const QString trimmed = text.trimmed();
    // Splits at the first blank: "03/05/2024 9:30 AM" leaves "9:30 AM" for the time, but only once
    // the part before it reads as a date.
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    if (blank > 0 && parseShortDate(trimmed.left(blank)))
        return parseTimeOfDay(trimmed.mid(blank + 1));
    return std::nullopt;
}

QString scheduleTimeText(const QTime& time)
{
    // The C locale keeps the AM/PM marks the same under every user language; 9:30:15 gives
    // "09:30:15 AM".
    return time.second() == 0 ? formatNamed(time, NamedFormat::MediumTime)
                              : QLocale::c().toString(time, QStringLiteral("hh:mm:ss AP"));
}

Schedule scheduleFromTexts(const ScheduleTexts& texts)
{
    Schedule schedule;
    readField(texts.frequency, frequencyInText, frequencyForm, schedule.frequency, schedule.frequencyText);
    readField(texts.time, timeInText, scheduleTimeText, schedule.time, schedule.timeText);
    readField(texts.date, parseShortDate, dateForm, schedule.date, schedule.dateText);
    schedule.other = texts.other;
    return schedule;
}

ScheduleTexts scheduleTexts(const Schedule& schedule)
{
    return ScheduleTexts{fieldText(schedule.frequency, schedule.frequencyText, frequencyForm),
                         fieldText(schedule.time, schedule.timeText, scheduleTimeText),
                         fieldText(schedule.date, schedule.dateText, dateForm), schedule.other};
}

QString scheduleFieldText(ScheduleField field, const QVariant& stored)
{
    if (field == ScheduleField::Date) {
        if (const std::optional<QDate> date = readStoredDate(stored))
            return dateForm(*date);
    } else if (field == ScheduleField::Time) {
        if (const std::optional<QTime> time = readStoredTime(stored))
            return scheduleTimeText(*time);
    }
    // Dates and times that do not read end here too, so a damaged value shows as its raw text.
    return stored.isNull() ? QString() : stored.toString();
}

std::optional<QVariant> scheduleFieldValue(ScheduleField field, const QString& text)
{
    switch (field) {
    case ScheduleField::Date:
        if (const std::optional<QDate> date = parseShortDate(text))
            return QVariant(storedDate(*date));
        return std::nullopt;
    case ScheduleField::Time:
        if (const std::optional<QTime> time = parseTimeOfDay(text))
            return QVariant(storedTime(*time));
        return std::nullopt;
    case ScheduleField::Frequency: {
        bool ok = false;
        // The whole text must be an integer, with no check against the known codes: "7" is stored
        // as 7, "3.5" is refused.
        const int code = text.trimmed().toInt(&ok);
        return ok ? std::optional<QVariant>(code) : std::nullopt;
    }
    case ScheduleField::Other:
        break;
    }
    return QVariant(text);
}

Schedule scheduleOfRow(const AlarmRow& row)
{
    return scheduleFromTexts(ScheduleTexts{scheduleFieldText(ScheduleField::Frequency, row.frequency),
                                           scheduleFieldText(ScheduleField::Time, row.time),
                                           scheduleFieldText(ScheduleField::Date, row.date),
                                           scheduleFieldText(ScheduleField::Other, row.other)});
}

void storeSchedule(const Schedule& schedule, AlarmRow& row)
{
    const ScheduleTexts texts = scheduleTexts(schedule);
    const std::pair<ScheduleField, const QString*> fields[] = {{ScheduleField::Frequency, &texts.frequency},
                                                               {ScheduleField::Time, &texts.time},
                                                               {ScheduleField::Date, &texts.date},
                                                               {ScheduleField::Other, &texts.other}};
    for (const auto& [field, text] : fields) {
        QVariant& stored = storedField(row, field);
        // Equal texts may hide different storage: a Frequency stored as the text "2" shows "2" and
        // would become a number if it were written again.
        if (*text == scheduleFieldText(field, stored))
            continue;
        if (const std::optional<QVariant> value = scheduleFieldValue(field, *text))
            stored = *value;
    }
}
