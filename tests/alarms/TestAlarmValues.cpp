/*
 * Checks the conversions between three forms of an alarm's schedule: the texts the editor carries,
 * the Schedule value, and the AlarmRow held in storage. The table-driven tests send a text or row
 * into a Schedule, look at what was understood, then convert back and expect the starting form
 * again. That holds even for input that cannot be read, because a Schedule can carry the original
 * text beside the parsed value. Two further tests cover what happens once a field is changed, and
 * the last one builds a whole Alarm from a row.
 */
#include "alarms/core/Alarm.h"
#include "alarms/core/Schedule.h"
#include "platform/NamedFormats.h"

#include <QtTest>

namespace {

QString shortDate(int year, int month, int day)
{
    // Expected dates go through formatNamed, so the tests compare against whatever the named
    // format yields instead of a literal spelling.
    return formatNamed(QDate(year, month, day), NamedFormat::ShortDate);
}

// The fields are QVariant so that a test can choose the stored type as well as the value: an int,
// a double, text, a blob or null. The remaining AlarmRow fields keep their defaults.
AlarmRow scheduleRow(const QVariant& frequency, const QVariant& time, const QVariant& date, const QVariant& other)
{
    AlarmRow row;
    row.frequency = frequency;
    row.time = time;
    row.date = date;
    row.other = other;
    return row;
}

// Equal values of the same stored type: a field left as it is keeps its type too.
bool sameStored(const QVariant& a, const QVariant& b)
{
    // QVariant's == converts between numeric types, so 1 and 1.0 would pass as equal on value
    // alone; comparing the meta-types first tells them apart.
    return a.metaType() == b.metaType() && a.isNull() == b.isNull() && a == b;
}

} // namespace

using OptionalFrequency = std::optional<Frequency>;
using OptionalTime = std::optional<QTime>;
using OptionalDate = std::optional<QDate>;
// Test tables store their cells by meta-type, and a cell's type must match its column exactly.
// That is why the rows wrap each expectation, as in OptionalTime(QTime(9, 30)); a bare QTime would
// not fit an OptionalTime column.
Q_DECLARE_METATYPE(OptionalFrequency)
Q_DECLARE_METATYPE(OptionalTime)
Q_DECLARE_METATYPE(OptionalDate)
Q_DECLARE_METATYPE(AlarmRow)

// The schedule and alarm values against the texts the editor carries and the rows the file holds,
// hand-edited ones included.
class TestAlarmValues : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: it runs the one ending in _data first, then calls its partner
    // once per row. Renaming one without the other breaks the pairing.
    void frequencyText_data();
    void frequencyText();
    void timeText_data();
    void timeText();
    void dateText_data();
    void dateText();
    void settingAFieldDropsItsKeptText();
    void storedRowRoundTrips_data();
    void storedRowRoundTrips();
    void changedFieldsAreStoredInTheirForms();
    void alarmOfRow_data();
    void alarmOfRow();
};

void TestAlarmValues::frequencyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptionalFrequency>("frequency");
    // True when the Schedule must hold on to the original text, because writing out the parsed
    // value would give something else: " 1" reads as Hourly, which is written "1".
    QTest::addColumn<bool>("kept");

    QTest::newRow("once") << "0" << OptionalFrequency(Frequency::Once) << false;
    QTest::newRow("hourly") << "1" << OptionalFrequency(Frequency::Hourly) << false;
    QTest::newRow("daily") << "2" << OptionalFrequency(Frequency::Daily) << false;
    QTest::newRow("weekly") << "3" << OptionalFrequency(Frequency::Weekly) << false;
    QTest::newRow("monthly") << "4" << OptionalFrequency(Frequency::Monthly) << false;
    // The dialog reads the number the text starts with, rounded; the text itself goes back unchanged.
    QTest::newRow("fraction") << "2.6" << OptionalFrequency(Frequency::Weekly) << true;
    QTest::newRow("blank before") << " 1" << OptionalFrequency(Frequency::Hourly) << true;
    QTest::newRow("words after") << "4 times" << OptionalFrequency(Frequency::Monthly) << true;
    // Text without a leading number counts as zero, hence Once, whereas a number outside the codes
    // 0 to 4 gives no frequency at all.
    QTest::newRow("no number") << "weekly" << OptionalFrequency(Frequency::Once) << true;
    QTest::newRow("empty") << "" << OptionalFrequency(Frequency::Once) << true;
    QTest::newRow("past the codes") << "7" << OptionalFrequency() << true;
    QTest::newRow("negative") << "-1" << OptionalFrequency() << true;
    // 400 nines exceed the largest double, about 1.8e308, so this covers a number that overflows
    // before it can be rounded to a code.
    QTest::newRow("too long for a number") << QString(400, QLatin1Char('9')) << OptionalFrequency() << true;
}

void TestAlarmValues::frequencyText()
{
    QFETCH(QString, text);
    QFETCH(OptionalFrequency, frequency);
    QFETCH(bool, kept);
    // The other fields are given readable values, so a failure points at the frequency.
    const ScheduleTexts texts{text, QStringLiteral("09:30 AM"), shortDate(2024, 3, 5), QString()};
    const Schedule schedule = scheduleFromTexts(texts);
    QCOMPARE(schedule.frequency, frequency);
    QCOMPARE(schedule.frequencyText.has_value(), kept);
    // Holds for kept and unkept rows alike: the text comes back from the kept copy or is rebuilt
    // from the value.
    QCOMPARE(scheduleTexts(schedule), texts);
}

void TestAlarmValues::timeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptionalTime>("time");
    QTest::addColumn<bool>("kept");

    QTest::newRow("medium time") << "09:30 AM" << OptionalTime(QTime(9, 30)) << false;
    QTest::newRow("afternoon") << "06:05 PM" << OptionalTime(QTime(18, 5)) << false;
    // Seconds belong to a form that can be rebuilt from the value, so nothing needs keeping;
    // dropping them on output would fail the round trip.
    QTest::newRow("with seconds") << "09:30:15 AM" << OptionalTime(QTime(9, 30, 15)) << false;
    QTest::newRow("written otherwise") << "9:30 am" << OptionalTime(QTime(9, 30)) << true;
    // Understood as 18:00, but that time is written "06:00 PM", so the typed text has to be kept.
    QTest::newRow("24-hour") << "18:00" << OptionalTime(QTime(18, 0)) << true;
    QTest::newRow("after a date") << shortDate(2024, 3, 5) + QStringLiteral(" 09:30 AM") << OptionalTime(QTime(9, 30))
                                  << true;
    QTest::newRow("no time") << "25:99" << OptionalTime() << true;
    // The form used in storage is readable here too, yet is kept, since 09:30 is written "09:30
    // AM" for the editor.
    QTest::newRow("stored form") << "09:30:00" << OptionalTime(QTime(9, 30)) << true;
    QTest::newRow("empty") << "" << OptionalTime() << true;
}

void TestAlarmValues::timeText()
{
    QFETCH(QString, text);
    QFETCH(OptionalTime, time);
    QFETCH(bool, kept);
    const ScheduleTexts texts{QStringLiteral("0"), text, shortDate(2024, 3, 5), QString()};
    const Schedule schedule = scheduleFromTexts(texts);
    QCOMPARE(schedule.time, time);
    QCOMPARE(schedule.timeText.has_value(), kept);
    QCOMPARE(scheduleTexts(schedule), texts);
}

void TestAlarmValues::dateText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptionalDate>("date");
    QTest::addColumn<bool>("kept");

    QTest::newRow("short date") << shortDate(2024, 3, 5) << OptionalDate(QDate(2024, 3, 5)) << false;
    QTest::newRow("leap day") << shortDate(2024, 2, 29) << OptionalDate(QDate(2024, 2, 29)) << false;
    QTest::newRow("stored form") << "2024-03-05" << OptionalDate(QDate(2024, 3, 5)) << true;
    // 2023 is not a leap year, so the text has the right shape but names no day; it must yield no
    // date, not a neighbouring one.
    QTest::newRow("no such day") << "2023-02-29" << OptionalDate() << true;
    QTest::newRow("no date") << "someday" << OptionalDate() << true;
    QTest::newRow("empty") << "" << OptionalDate() << true;
}

void TestAlarmValues::dateText()
{
    QFETCH(QString, text);
    QFETCH(OptionalDate, date);
    QFETCH(bool, kept);
    // The fourth text is filled in here, so the final comparison also shows that it passes through
    // unaltered.
    const ScheduleTexts texts{QStringLiteral("0"), QStringLiteral("09:30 AM"), text, QStringLiteral("1,0,1,0,1,0,1,")};
    const Schedule schedule = scheduleFromTexts(texts);
    QCOMPARE(schedule.date, date);
    QCOMPARE(schedule.dateText.has_value(), kept);
    QCOMPARE(scheduleTexts(schedule), texts);
}

void TestAlarmValues::settingAFieldDropsItsKeptText()
{
    Schedule schedule = scheduleFromTexts(
        ScheduleTexts{QStringLiteral("x"), QStringLiteral("later"), QStringLiteral("soon"), QStringLiteral("15")});
    // All three starting texts are unreadable. Each setter must discard the kept text, or "x",
    // "later" and "soon" would still win over the new values when the texts are produced.
    schedule.setFrequency(Frequency::Hourly);
    schedule.setTime(QTime(7, 45));
    schedule.setDate(QDate(2023, 4, 12));
    QCOMPARE(scheduleTexts(schedule),
             (ScheduleTexts{QStringLiteral("1"), QStringLiteral("07:45 AM"), shortDate(2023, 4, 12), QStringLiteral("15")}));
}

void TestAlarmValues::storedRowRoundTrips_data()
{
    QTest::addColumn<AlarmRow>("row");
    QTest::addColumn<ScheduleTexts>("texts");

    const QString march5 = shortDate(2024, 3, 5);
    QTest::newRow("as written") << scheduleRow(2, QStringLiteral("09:30:00"), QStringLiteral("2024-03-05"),
                                               QStringLiteral("1,1,1,1,1,1,1,"))
                                << ScheduleTexts{"2", "09:30 AM", march5, "1,1,1,1,1,1,1,"};
    QTest::newRow("seconds") << scheduleRow(0, QStringLiteral("09:30:15"), QStringLiteral("2024-03-05"), QVariant())
                             << ScheduleTexts{"0", "09:30:15 AM", march5, ""};
    // Shown as "09:30 AM", but an untouched row must still hold "09:30" afterwards, not the fuller
    // "09:30:00".
    QTest::newRow("time without seconds") << scheduleRow(0, QStringLiteral("09:30"), QStringLiteral("2024-03-05"), QVariant())
                                          << ScheduleTexts{"0", "09:30 AM", march5, ""};
    QTest::newRow("numbers as text") << scheduleRow(QStringLiteral("4"), QStringLiteral("07:00:00"),
                                                    QStringLiteral("2024-03-05"), QStringLiteral("5"))
                                     << ScheduleTexts{"4", "07:00 AM", march5, "5"};
    // 1.0 is shown as "1" yet must go back as a double, and 930 is shown as plain digits, not
    // taken for half past nine.
    QTest::newRow("numbers where text belongs") << scheduleRow(1.0, 930, 20240305, 15)
                                                << ScheduleTexts{"1", "930", "20240305", "15"};
    QTest::newRow("blobs") << scheduleRow(QByteArray("3"), QByteArray("09:30:00"), QByteArray("2024-03-05"),
                                          QByteArray("1,0,1,0,1,0,1,"))
                           << ScheduleTexts{"3", "09:30 AM", march5, "1,0,1,0,1,0,1,"};
    QTest::newRow("unreadable") << scheduleRow(QStringLiteral("soon"), QStringLiteral("25:99:00"),
                                               QStringLiteral("2023-02-29"), QStringLiteral("every day"))
                                << ScheduleTexts{"soon", "25:99:00", "2023-02-29", "every day"};
    // Nulls appear as empty texts, and must return to the row as nulls, not as empty strings.
    QTest::newRow("null") << scheduleRow(QVariant(), QVariant(), QVariant(), QVariant()) << ScheduleTexts{};
}

void TestAlarmValues::storedRowRoundTrips()
{
    QFETCH(AlarmRow, row);
    QFETCH(ScheduleTexts, texts);
    const Schedule schedule = scheduleOfRow(row);
    QCOMPARE(scheduleTexts(schedule), texts);

    // Written back unchanged, every field stays as it is stored, type and all.
    AlarmRow written = row;
    // Starting from a copy of the row lets storeSchedule leave a field alone, which is how its
    // stored type survives.
    storeSchedule(schedule, written);
    QVERIFY(sameStored(written.frequency, row.frequency));
    QVERIFY(sameStored(written.time, row.time));
    QVERIFY(sameStored(written.date, row.date));
    QVERIFY(sameStored(written.other, row.other));
}

void TestAlarmValues::changedFieldsAreStoredInTheirForms()
{
    // None of these values is in the form used for writing, so each one set below has to change
    // type, content or both. The date 20240305 is an int and becomes the text "2024-03-05", though
    // it looks like the same day.
    const AlarmRow row = scheduleRow(QStringLiteral("soon"), QByteArray("noon"), 20240305, QVariant());
    Schedule schedule = scheduleOfRow(row);
    schedule.setFrequency(Frequency::Monthly);
    schedule.setTime(QTime(7, 5));
    schedule.setDate(QDate(2024, 3, 5));
    schedule.other = QStringLiteral("5");
    AlarmRow written = row;
    storeSchedule(schedule, written);
    QVERIFY(sameStored(written.frequency, QVariant(4)));
    QVERIFY(sameStored(written.time, QVariant(QStringLiteral("07:05:00"))));
    QVERIFY(sameStored(written.date, QVariant(QStringLiteral("2024-03-05"))));
    QVERIFY(sameStored(written.other, QVariant(QStringLiteral("5"))));

    // A text the field cannot hold leaves the stored value as it is.
    Schedule unreadable = scheduleOfRow(row);
    // Assigned directly, bypassing the setters, to imitate a Schedule whose kept texts differ from
    // the row and cannot be read.
    unreadable.timeText = QStringLiteral("at noon");
    unreadable.dateText = QStringLiteral("tomorrow");
    unreadable.frequencyText = QStringLiteral("often");
    written = row;
    storeSchedule(unreadable, written);
    QVERIFY(sameStored(written.frequency, row.frequency));
    QVERIFY(sameStored(written.time, row.time));
    QVERIFY(sameStored(written.date, row.date));
}

void TestAlarmValues::alarmOfRow_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("text");

    QTest::newRow("text") << QVariant(QStringLiteral("/tmp/ring.wav")) << "/tmp/ring.wav";
    QTest::newRow("blank") << QVariant(QStringLiteral(" ")) << " ";
    QTest::newRow("empty") << QVariant(QStringLiteral("")) << "";
    // Null and empty QStrings compare equal, so the null rows accept either as the result.
    QTest::newRow("null") << QVariant() << "";
    QTest::newRow("null text") << QVariant(QString()) << "";
    QTest::newRow("number") << QVariant(5) << "5";
    QTest::newRow("fraction") << QVariant(2.5) << "2.5";
    QTest::newRow("blob") << QVariant(QByteArray("ring.wav")) << "ring.wav";
    QTest::newRow("empty blob") << QVariant(QByteArray("")) << "";
}

void TestAlarmValues::alarmOfRow()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, text);
    AlarmRow row = scheduleRow(3, QStringLiteral("11:00:00"), QStringLiteral("2023-04-10"), QVariant());
    row.id = 42;
    row.description = stored;
    row.message = stored;
    row.sound = stored;
    row.program = stored;
    // The leading :: is needed because the test slot has the same name and would hide the free
    // function.
    const Alarm alarm = ::alarmOfRow(row);
    QCOMPARE(alarm.id, qint64(42));
    for (const QString& field : {alarm.description, alarm.message, alarm.sound, alarm.program})
        QCOMPARE(field, text);
    // The scheduler's own test of an action field and the alarm's agree.
    QCOMPARE(alarm.hasMessage(), actionPresent(stored));
    QCOMPARE(alarm.hasSound(), actionPresent(stored));
    QCOMPARE(alarm.hasProgram(), actionPresent(stored));
    QCOMPARE(alarm.schedule, scheduleOfRow(row));
    QCOMPARE(alarm.schedule.frequency, OptionalFrequency(Frequency::Weekly));
    QCOMPARE(alarm.schedule.date, OptionalDate(QDate(2023, 4, 10)));
    QCOMPARE(alarm.schedule.time, OptionalTime(QTime(11, 0)));
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because a Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestAlarmValues)
#include "TestAlarmValues.moc"
