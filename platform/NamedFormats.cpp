/*
 * Turns dates and times into text in six named formats, and reads such text back. Formats meant
 * for display follow the system locale, while the medium formats and the short time use the C
 * locale, so their text is the same on every system. Writing and reading short dates both go
 * through shortDatePattern(), which is what keeps them in step.
 */
#include "NamedFormats.h"

#include <QLocale>
#include <QRegularExpression>

#include <cstdlib>

namespace {

// With AP in the pattern, hh counts twelve hours: 18:05 gives "06:05 PM". HH in the short time
// gives "18:05".
const QString kMediumTime = QStringLiteral("hh:mm AP");
const QString kShortTime = QStringLiteral("HH:mm");
const QString kMediumDate = QStringLiteral("dd-MMM-yy");

} // namespace

QString shortDatePattern()
{
    QString pattern = QLocale::system().dateFormat(QLocale::ShortFormat);
    // A pattern that already has four digits must be left alone, since replacing each "yy" in
    // "yyyy" would double it. "dd/MM/yy" becomes "dd/MM/yyyy".
    if (!pattern.contains(QLatin1String("yyyy")))
        pattern.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return pattern;
}

QString isoMoment(const QDateTime& moment)
{
    if (!moment.isValid())
        return {};
    const int offset = moment.offsetFromUtc();
    const QDateTime there = moment.toOffsetFromUtc(offset);
    // The sign is written separately, so the parts are taken from the absolute value: an offset of
    // -12600 seconds is 210 minutes and gives "-03:30".
    const int minutes = std::abs(offset) / 60;
    return QLocale::c().toString(there, QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
           + QLatin1Char(offset < 0 ? '-' : '+')
           + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString formatNamed(const QDateTime& moment, NamedFormat format)
{
    const QLocale system = QLocale::system();
    switch (format) {
    case NamedFormat::GeneralDate:
        return system.toString(moment.date(), shortDatePattern()) + QLatin1Char(' ')
               + system.toString(moment.time(), QLocale::LongFormat);
    case NamedFormat::LongDate:
        return system.toString(moment.date(), QLocale::LongFormat);
    case NamedFormat::MediumDate:
        return QLocale::c().toString(moment.date(), kMediumDate);
    case NamedFormat::ShortDate:
        return system.toString(moment.date(), shortDatePattern());
    case NamedFormat::MediumTime:
        return QLocale::c().toString(moment.time(), kMediumTime);
    case NamedFormat::ShortTime:
        return QLocale::c().toString(moment.time(), kShortTime);
    }
    // Reached only with a value outside the enum, since each named format returns above.
    return {};
}

QString formatNamed(const QDate& date, NamedFormat format)
{
    return formatNamed(QDateTime(date, QTime(0, 0)), format);
}

QString formatNamed(const QTime& time, NamedFormat format)
{
    // The date only fills the QDateTime. A format that shows a date would print 30 December 1899.
    return formatNamed(QDateTime(QDate(1899, 12, 30), time), format);
}

std::optional<QDate> parseShortDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    QDate date = QLocale::system().toDate(trimmed, shortDatePattern());
    // ISO is tried only after the locale's own pattern has failed, so the locale decides when a
    // text fits both.
    if (!date.isValid())
        date = QDate::fromString(trimmed, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QTime> parseTimeOfDay(const QString& text)
{
    // Checks the shape only: "25:99" matches here and is turned down by QTime::isValid() below.
    // Seconds and the AM/PM marker are optional, and the marker may follow without a blank.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*([AaPp][Mm])?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    const int second = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    const QString marker = m.captured(4).toUpper();
    if (!marker.isEmpty()) {
        // With a marker the hour must be on the twelve-hour clock, so "18:00 PM" is refused. 12 AM
        // becomes 0, 12 PM stays 12 and 6 PM becomes 18.
        if (hour < 1 || hour > 12)
            return std::nullopt;
        if (marker == QLatin1String("AM") && hour == 12)
            hour = 0;
        else if (marker == QLatin1String("PM") && hour != 12)
            hour += 12;
    }
    const QTime time(hour, minute, second);
    if (!time.isValid())
        return std::nullopt;
    return time;
}
