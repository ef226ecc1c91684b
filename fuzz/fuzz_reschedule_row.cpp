// rescheduleRow over any row and any present moment: a recurring alarm that moves lands on a
// readable moment that is not in the past, the loop behind it ends, and a row just moved stays put.
#include "alarms/core/AlarmDatabase.h"
#include "alarms/core/AlarmScheduler.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVariant>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"

namespace {

// Far more readings of the clock than any row needs; more means a loop that does not end.
constexpr int kReadingLimit = 200'000;

QString text(FuzzedDataProvider& in, std::size_t max)
{
    return QString::fromUtf8(QByteArray::fromStdString(in.ConsumeRandomLengthString(max)));
}

// A field as hand-edited rows hold them: null, text, a whole number, a fraction, or a well-formed value.
QVariant field(FuzzedDataProvider& in, const std::function<QVariant()>& wellFormed)
{
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: return QVariant();
    case 1: return text(in, 40);
    case 2: return QVariant(in.ConsumeIntegral<qint64>());
    case 3: return QVariant(in.ConsumeFloatingPoint<double>());
    default: return wellFormed();
    }
}

QDate someDate(FuzzedDataProvider& in, int firstYear, int lastYear)
{
    const int year = in.ConsumeIntegralInRange(firstYear, lastYear);
    const int month = in.ConsumeIntegralInRange(1, 12);
    const int day = in.ConsumeIntegralInRange(1, QDate(year, month, 1).daysInMonth());
    return QDate(year, month, day);
}

QTime someTime(FuzzedDataProvider& in)
{
    return QTime(in.ConsumeIntegralInRange(0, 23), in.ConsumeIntegralInRange(0, 59), in.ConsumeIntegralInRange(0, 59));
}

QString dayList(FuzzedDataProvider& in)
{
    QString list;
    for (int d = 0; d < 7; ++d)
        list += in.ConsumeBool() ? QStringLiteral("1,") : QStringLiteral("0,");
    if (in.ConsumeBool())
        list.chop(1);
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    AlarmRow row;
    row.frequency = field(in, [&] { return QVariant(in.ConsumeIntegralInRange(0, 4)); });
    row.date = field(in, [&] { return QVariant(storedDate(someDate(in, 1, 9999))); });
    row.time = field(in, [&] { return QVariant(storedTime(someTime(in))); });
    row.other = field(in, [&] {
        return in.ConsumeBool() ? QVariant(dayList(in)) : QVariant(QString::number(in.ConsumeIntegralInRange(-40000, 40000)));
    });

    // The present: usually near our time, sometimes at the ends of the calendar; it may move on
    // between readings, as the real clock does.
    const bool farAway = in.ConsumeIntegralInRange(0, 7) == 0;
    const QDate today = farAway ? someDate(in, 2, 9998) : someDate(in, 1970, 2100);
    const QDateTime start = localMoment(today, someTime(in)).addMSecs(in.ConsumeIntegralInRange(0, 999));
    const int stepMs = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange(0, 999);
    if (!start.isValid())
        return 0;

    QDateTime present = start;
    QDateTime lastReading = start;
    int readings = 0;
    const auto now = [&] {
        require(++readings < kReadingLimit, "rescheduling ends");
        lastReading = present;
        present = present.addMSecs(stepMs);
        return lastReading;
    };

    const auto next = rescheduleRow(row, now);
    const auto frequency = frequencyOf(row.frequency);
    if (!next)
        return 0;
    require(frequency && *frequency != Frequency::Once, "only a recurring alarm moves");

    const auto date = readStoredDate(next->date);
    if (!date) {
        // Only a run past the year 9999 (a day number of 32767 from the year 9900 on) cannot be read back.
        require(today.year() >= 9900, "the new date reads back");
        return 0;
    }
    const QVariant newTime = next->time ? QVariant(*next->time) : row.time;
    const auto moment = alarmMoment(next->date, newTime);
    require(moment.has_value(), "the new moment reads back");
    require(moment->msecsTo(lastReading) < 1000, "the new moment is not in the past");
    if (*frequency == Frequency::Hourly)
        require(next->time.has_value(), "an hourly alarm gets a new time");
    else
        require(!next->time.has_value(), "only an hourly alarm gets a new time");
    if (*frequency == Frequency::Daily)
        require(weekdayFlag(row.other.toString(), date->dayOfWeek() % 7 + 1), "a daily alarm runs on a day of its list");
    if (*frequency == Frequency::Weekly)
        require(date->dayOfWeek() == readStoredDate(row.date)->dayOfWeek(), "a weekly alarm keeps its weekday");

    // Rescheduled again at the same moment, the row stays where it is.
    if (stepMs == 0) {
        AlarmRow moved = row;
        moved.date = next->date;
        moved.time = newTime;
        readings = 0;
        const auto again = rescheduleRow(moved, now);
        require(!again || (again->date == next->date && (!again->time || *again->time == newTime.toString())),
                "a row just rescheduled does not move again");
    }
    return 0;
}
