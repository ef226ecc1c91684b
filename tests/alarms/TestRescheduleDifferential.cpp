// The scheduler looks only at the rows whose moment has passed since its last call, and at the few
// it keeps in memory. Here it runs beside the plain rule that reads and moves every row of the table
// on every call, over the same random tables, clocks and edits, and must leave the same rows and
// choose the same next alarm. Also the tables of when a row must be looked at again and of when a
// row is known from the index alone, and of what a call reads.
#include "AlarmFixture.h"

#include "alarms/core/RescheduleMemory.h"

#include <QRandomGenerator>
#include <QTimeZone>

namespace {

// The present as the scheduler reads the clock: local time, at its offset.
QDateTime localPresent(const QDateTime& reading)
{
    // Fixing the offset keeps the same instant and wall clock, but later arithmetic on the value
    // no longer jumps at a daylight saving change.
    const QDateTime local = reading.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc());
}

// The plain rule: every row, in the table's order, moved on against one present moment.
void fullTableReschedule(const AlarmDatabase& database, const QDateTime& reading)
{
    // Read once, so that every row is judged against the same moment however long the loop takes.
    const QDateTime present = localPresent(reading);
    AlarmConnection connection(database);
    QVERIFY(connection.isOpen());
    QSqlQuery query(connection.db());
    // Takes the write lock before reading, so no other writer can change a row between the SELECT
    // and its UPDATE.
    QVERIFY(query.exec(QStringLiteral("BEGIN IMMEDIATE")));
    QList<AlarmRow> rows;
    QVERIFY(query.exec(QStringLiteral("SELECT ID, Frequency, Date, Time, Other FROM Alarms ORDER BY ID")));
    while (query.next()) {
        AlarmRow row;
        row.id = query.value(0).toLongLong();
        row.frequency = query.value(1);
        row.date = query.value(2);
        row.time = query.value(3);
        row.other = query.value(4);
        rows.append(row);
    }
    // Ends the SELECT before the updates start; the rows are already held in memory and the same
    // query later runs the COMMIT.
    query.finish();
    const auto now = [present] { return present; };
    for (const AlarmRow& row : rows) {
        // No value means the row stays as it is. A value always carries a date, and a time only
        // when the rule sets one.
        const auto next = rescheduleRow(row, now);
        if (!next)
            continue;
        const bool timeChanges = next->time && row.time.toString() != *next->time;
        // The comparison is by text, so a row whose texts already match is not written and keeps
        // its stored type, which the test compares as well.
        if (row.date.toString() == next->date && !timeChanges)
            continue;
        QSqlQuery update(connection.db());
        // Without a new time the Time column is left out of the statement, so whatever it holds,
        // readable or not, stays. The ID is bound last in both forms because places are filled in
        // order.
        if (next->time) {
            update.prepare(QStringLiteral("UPDATE Alarms SET Date = ?, Time = ? WHERE ID = ?"));
            update.addBindValue(next->date);
            update.addBindValue(*next->time);
        } else {
            update.prepare(QStringLiteral("UPDATE Alarms SET Date = ? WHERE ID = ?"));
            update.addBindValue(next->date);
        }
        update.addBindValue(row.id);
        QVERIFY(update.exec());
    }
    QVERIFY(query.exec(QStringLiteral("COMMIT")));
}

// The plain search: the sorted view from its first row, the first row not before the present.
NextAlarm fullTableNext(const AlarmDatabase& database, const QDateTime& reading)
{
    const QDateTime present = localPresent(reading);
    AlarmConnection connection(database, true);
    QSqlQuery query(connection.db());
    // The order is that of the stored values, not of parsed moments. SQLite puts nulls first, then
    // numbers, text and blobs, so a blob date comes after every text date even when it names an
    // earlier day.
    query.exec(QStringLiteral("SELECT Description, Date, Time FROM Alarms ORDER BY Date, Time"));
    bool anyRow = false;
    while (query.next()) {
        anyRow = true;
        const auto moment = alarmMoment(query.value(1), query.value(2));
        // An alarm still counts during its own second: one at 09:00:00 is chosen at 09:00:00.999
        // and passed over at 09:00:01.000. Rows without a readable moment are skipped too.
        if (!moment || moment->msecsTo(present) >= 1000)
            continue;
        return NextAlarm{query.value(0).toString(), moment->date(), moment->time()};
    }
    // An empty table gives a null description, while a table whose rows are all past or unreadable
    // gives "none". Both carry a null date and 23:59.
    if (!anyRow)
        return NextAlarm{QString(), QDate(), QTime(23, 59)};
    return NextAlarm{QStringLiteral("none"), QDate(), QTime(23, 59)};
}

// Every random choice of a run comes from one seeded generator, so a failing seed can be run
// again. Adding or removing a draw shifts all choices after it for that seed.
class Random
{
public:
    explicit Random(quint32 seed) : m_random(seed) {}
    // Both ends are included; bounded leaves out its upper end, hence the one added. Low must not
    // exceed high, so callers picking from a list check first that it is not empty.
    int in(int low, int high) { return int(m_random.bounded(low, high + 1)); }
    bool chance(int percent) { return in(1, 100) <= percent; }

private:
    QRandomGenerator m_random;
};

// Seven flags, each with a comma after it, such as "1,0,0,1,0,0,0,". One list in five loses its
// last comma, so readers must cope with both forms.
QString dayList(Random& random)
{
    QString list;
    for (int day = 0; day < 7; ++day)
        list += random.chance(40) ? QStringLiteral("1,") : QStringLiteral("0,");
    if (random.chance(20))
        list.chop(1);
    return list;
}

// A row as the editor writes it most of the time, and as hand edits leave it now and then.
AlarmRow randomRow(Random& random, const QDateTime& around)
{
    AlarmRow row;
    row.description = QStringLiteral("Alarm %1").arg(random.in(0, 999));
    // The code drawn here also decides the form of Other further down, even when the switch stores
    // null, text, a double or 7 in its place.
    const int frequency = random.in(0, 4);
    switch (random.in(0, 19)) {
    case 0: row.frequency = QVariant(); break;
    case 1: row.frequency = QString::number(frequency); break;
    case 2: row.frequency = double(frequency); break;
    case 3: row.frequency = 7; break;
    default: row.frequency = frequency; break;
    }
    // Sixty days either way gives a mix of rows long past, just past and still to come, so some
    // need moving at once and others only after the clock has advanced.
    const QDate date = around.date().addDays(random.in(-60, 60));
    const QTime time(random.in(0, 23), random.in(0, 59), random.chance(10) ? random.in(0, 59) : 0);
    switch (random.in(0, 24)) {
    case 0: row.date = QVariant(); break;
    case 1: row.date = QStringLiteral("not a date"); break;
    // Shaped like a date, but there is no such day, so it tests the calendar check and not just
    // the pattern.
    case 2: row.date = QStringLiteral("2024-02-30"); break;
    case 3: row.date = storedDate(date).toUtf8(); break;   // a blob holding a good date
    case 4: row.date = 20240101; break;
    default: row.date = storedDate(date); break;
    }
    // Four draws in 25 store something unusual: null, an hour that does not exist, a time without
    // seconds, or a good time held as a blob.
    switch (random.in(0, 24)) {
    case 0: row.time = QVariant(); break;
    case 1: row.time = QStringLiteral("25:00:00"); break;
    case 2: row.time = time.toString(QStringLiteral("HH:mm")); break;
    case 3: row.time = storedTime(time).toUtf8(); break;
    default: row.time = storedTime(time); break;
    }
    switch (frequency) {
    // For hourly rows Other is the minute. Three kinds in ten leave the range 0 to 59: above it,
    // below it, and 40000, which does not fit a signed 16-bit number.
    case 1: {
        const int kind = random.in(0, 9);
        row.other = kind == 0 ? QString::number(random.in(60, 300))
                    : kind == 1 ? QString::number(random.in(-200, -1))
                    : kind == 2 ? QStringLiteral("40000")
                                : QString::number(random.in(0, 59));
        break;
    }
    // For monthly rows Other is the day. Even the ordinary draw reaches 29 to 31, which some
    // months do not have.
    case 4: {
        const int kind = random.in(0, 9);
        row.other = kind == 0 ? QString::number(random.in(-40, 0))
                    : kind == 1 ? QString::number(random.in(32, 70))
                                : QString::number(random.in(1, 31));
        break;
    }
    default:
        // A list with no day chosen is put in on purpose, since seven separate draws would seldom
        // produce it.
        row.other = random.chance(10) ? QStringLiteral("0,0,0,0,0,0,0,") : dayList(random);
        break;
    }
    return row;
}

void insertBoth(const AlarmDatabase& a, const AlarmDatabase& b, AlarmRow row)
{
    // Copied before either insert so both tables start from the same values. The IDs must then
    // agree, because later edits address a row by ID in both files and the comparison pairs rows
    // by it.
    AlarmRow copy = row;
    QVERIFY(a.insertRow(row));
    QVERIFY(b.insertRow(copy));
    QCOMPARE(row.id, copy.id);
}

// Makes the same edit in both files over a separate connection, so the scheduler is not told of it
// and has to find out from the file.
void execBoth(const AlarmDatabase& a, const AlarmDatabase& b, const QString& sql, const QVariantList& values)
{
    for (const AlarmDatabase* database : {&a, &b}) {
        AlarmConnection connection(*database);
        QSqlQuery query(connection.db());
        QVERIFY(query.prepare(sql));
        for (const QVariant& value : values)
            query.addBindValue(value);
        QVERIFY2(query.exec(), qPrintable(sql));
    }
}

// The next moment the local offset changes after from, if any within two years.
QDateTime nextChange(const QDateTime& from)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // A zone without further changes, such as UTC, gives an invalid transition. That case and a
    // change more than 730 days off both return a null date, which the caller takes as leaving the
    // clock alone.
    const QTimeZone::OffsetData change = zone.nextTransition(from);
    if (!change.atUtc.isValid() || from.daysTo(change.atUtc) > 730)
        return {};
    return change.atUtc.toLocalTime();
}

QString describe(const AlarmRow& row)
{
    const auto show = [](const QVariant& v) {
        // The type name goes in front of the value because a text and a blob with the same
        // characters would otherwise look alike in a failure message.
        return v.isNull() ? QStringLiteral("null") : QStringLiteral("%1:%2").arg(QString::fromLatin1(v.typeName()), v.toString());
    };
    return QStringLiteral("ID %1 Frequency %2 Date %3 Time %4 Other %5")
        .arg(row.id)
        .arg(show(row.frequency), show(row.date), show(row.time), show(row.other));
}

} // namespace

// One test compares whole runs of the scheduler with the plain rule, three check its separate
// decisions from tables, and the last follows a single row through an outside edit.
class TestRescheduleDifferential : public QObject
{
    Q_OBJECT

private slots:
    void sameAsFullTable_data();
    void sameAsFullTable();
    void recheck_data();
    void recheck();
    void rowIsAsLeft_data();
    void rowIsAsLeft();
    void chooseRead_data();
    void chooseRead();
    void rowChangedBesideTheSchedulerIsReadAgain();
};

void TestRescheduleDifferential::sameAsFullTable_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 24; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

void TestRescheduleDifferential::sameAsFullTable()
{
    QFETCH(quint32, seed);
    // The seed fixes the start, the rows, the clock moves and the edits, so one failing row name
    // is enough to repeat a run.
    Random random(seed);
    AlarmFixture fixture;   // the scheduler under test, on its own file
    QTemporaryDir plainDir;
    const AlarmDatabase plain(plainDir.filePath(QStringLiteral("Tellora Alarms.db")));
    QVERIFY(plain.prepare());
    fixture.tip.show(ToolTipMode::Alarm, 0, QString(), fixture.clock.now());

    // The day stops at 28 so that every month drawn gives a valid date.
    QDateTime now(QDate(random.in(2020, 2030), random.in(1, 12), random.in(1, 28)),
                  QTime(random.in(0, 23), random.in(0, 59), random.in(0, 59), random.in(0, 999)));
    // Zero rows is a wanted case: it covers the empty table and its separate answer.
    const int rows = random.in(0, 60);
    for (int i = 0; i < rows; ++i)
        insertBoth(plain, fixture.database, randomRow(random, now));

    for (int step = 0; step < 90; ++step) {
        // How the clock moves: on a little, to a minute's edge, an hour or a day or a month on, back a
        // little (as after an alarm's minute), back far, to a row's own moment, to an offset change.
        switch (random.in(0, 14)) {
        case 0: case 1: case 2: now = now.addMSecs(random.in(1, 20 * 60 * 1000)); break;
        // Goes to the next whole minute plus 0, 500 or 1000 ms: from 10:20:37 to 10:21:00.000,
        // 10:21:00.500 or 10:21:01.000. The last is where an alarm at 10:21:00 stops counting as
        // present.
        case 3: now = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())).addSecs(60)
                          .addMSecs(random.in(0, 2) * 500); break;
        case 4: now = now.addSecs(3600); break;
        case 5: now = now.addDays(1); break;
        case 6: now = now.addMonths(1); break;
        // Going back at most two minutes and going back whole days are separate cases, because the
        // scheduler chooses a different read when the clock falls behind what it remembers.
        case 7: now = now.addMSecs(-random.in(1, 120 * 1000)); break;
        case 8: now = now.addDays(-random.in(1, 40)); break;
        case 9: case 10: {
            QList<AlarmRow> all;
            QVERIFY(plain.readRows(all));
            if (all.isEmpty())
                break;
            const AlarmRow& row = all[random.in(0, int(all.size()) - 1)];
            // Lands between 500 ms before and 1500 ms after the row's moment, in half seconds, so
            // both sides of the one-second limit are hit. A row without a readable moment leaves
            // the clock where it was.
            if (const auto moment = alarmMoment(row.date, row.time))
                now = moment->addMSecs(random.in(-1, 3) * 500);
            break;
        }
        case 11: {
            const QDateTime change = nextChange(now);
            // Lands up to 90 minutes on either side of the change, which takes in the skipped or
            // repeated hour.
            if (change.isValid())
                now = change.addSecs(random.in(-90, 90) * 60).addMSecs(random.in(0, 999));
            break;
        }
        // Three draws in fifteen come here and leave the clock alone, so only the changed file can
        // tell the scheduler that there is something to read.
        default: {
            // Someone else changes the file: a new row, a changed row, a deleted row.
            QList<AlarmRow> all;
            QVERIFY(plain.readRows(all));
            const int kind = random.in(0, 2);
            // An empty table also gets a new row, since there is nothing to change or delete.
            if (kind == 0 || all.isEmpty()) {
                insertBoth(plain, fixture.database, randomRow(random, now));
            } else {
                const AlarmRow& victim = all[random.in(0, int(all.size()) - 1)];
                if (kind == 1) {
                    const AlarmRow fresh = randomRow(random, now);
                    // The description is not part of the edit, so the fresh row's own description
                    // goes unused.
                    execBoth(plain, fixture.database,
                             QStringLiteral("UPDATE Alarms SET Frequency = ?, Date = ?, Time = ?, Other = ? WHERE ID = ?"),
                             {fresh.frequency, fresh.date, fresh.time, fresh.other, victim.id});
                } else {
                    execBoth(plain, fixture.database, QStringLiteral("DELETE FROM Alarms WHERE ID = ?"), {victim.id});
                }
            }
            break;
        }
        }
        // A failed check inside a helper returns only from that helper, so the loop has to ask
        // whether to stop.
        if (QTest::currentTestFailed())
            return;
        // Set before either side runs: the scheduler reads this clock while the plain rule is
        // handed the same value, so both judge one moment.
        fixture.clock.set(now);
        // The editor's OK reschedules without looking for the next alarm; the rest find it.
        const bool findToo = !random.chance(15);
        fullTableReschedule(plain, now);
        if (findToo)
            QVERIFY(fixture.scheduler.FindNextAlarm());
        else
            QVERIFY(fixture.scheduler.RescheduleAlarms());

        // Rows are compared after every step, so a difference is reported at the step that caused
        // it and not carried into the next clock move.
        QList<AlarmRow> expected;
        QList<AlarmRow> actual;
        QVERIFY(plain.readRows(expected));
        QVERIFY(fixture.database.readRows(actual));
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const AlarmRow& e = expected[i];
            const AlarmRow& a = actual[i];
            // The stored types of Date and Time are compared too, so a blob rewritten as text with
            // the same characters counts as a difference.
            const bool same = e.id == a.id && e.frequency == a.frequency && e.date == a.date && e.time == a.time
                              && e.other == a.other && e.date.typeId() == a.date.typeId()
                              && e.time.typeId() == a.time.typeId();
            QVERIFY2(same, qPrintable(QStringLiteral("step %1 at %2: expected %3, got %4")
                                          .arg(step)
                                          .arg(now.toString(Qt::ISODateWithMs), describe(e), describe(a))));
        }
        // Compared only when this step searched for it; after RescheduleAlarms alone the
        // remembered choice need not match the present.
        if (findToo) {
            const NextAlarm next = fullTableNext(plain, now);
            const QString where = QStringLiteral("step %1 at %2").arg(step).arg(now.toString(Qt::ISODateWithMs));
            QVERIFY2(fixture.scheduler.nextAlarm().NextAlarmDescription == next.NextAlarmDescription, qPrintable(where));
            QVERIFY2(fixture.scheduler.nextAlarm().NextAlarmDate == next.NextAlarmDate, qPrintable(where));
            QVERIFY2(fixture.scheduler.nextAlarm().NextAlarmTime == next.NextAlarmTime, qPrintable(where));
        }
    }
}

void TestRescheduleDifferential::recheck_data()
{
    QTest::addColumn<QVariant>("frequency");
    QTest::addColumn<QVariant>("date");
    QTest::addColumn<QVariant>("time");
    QTest::addColumn<QVariant>("other");
    QTest::addColumn<Recheck>("expected");
    const QVariant date = QStringLiteral("2024-06-12");
    const QVariant days = QStringLiteral("0,1,1,1,1,1,0,");

    QTest::newRow("once") << QVariant(0) << date << QVariant(QStringLiteral("09:00:00")) << days << Recheck::WhenPast;
    // A code outside the known ones gets the same answer as a single alarm.
    QTest::newRow("unknown code") << QVariant(9) << date << QVariant(QStringLiteral("09:00:00")) << days
                                  << Recheck::WhenPast;
    QTest::newRow("daily") << QVariant(2) << date << QVariant(QStringLiteral("09:00:00")) << days << Recheck::WhenPast;
    QTest::newRow("weekly, time without seconds")
        << QVariant(3) << date << QVariant(QStringLiteral("09:00")) << days << Recheck::WhenPast;
    QTest::newRow("hourly at its minute") << QVariant(1) << date << QVariant(QStringLiteral("10:45:00"))
                                          << QVariant(QStringLiteral("45")) << Recheck::WhenPast;
    // The stored minute is 00 while Other asks for 30. As long as the two differ, the row is due
    // again at each change of hour, not only once it is past.
    QTest::newRow("hourly moved by a spring gap") << QVariant(1) << date << QVariant(QStringLiteral("03:00:00"))
                                                  << QVariant(QStringLiteral("30")) << Recheck::HourChange;
    QTest::newRow("hourly with seconds") << QVariant(1) << date << QVariant(QStringLiteral("10:45:30"))
                                         << QVariant(QStringLiteral("45")) << Recheck::HourChange;
    // Ninety minutes runs into the next hour, so the stored 11:30 can never show minute 90 and the
    // row never counts as being at its minute.
    QTest::newRow("hourly, 90 minutes") << QVariant(1) << date << QVariant(QStringLiteral("11:30:00"))
                                        << QVariant(QStringLiteral("90")) << Recheck::HourChange;
    QTest::newRow("hourly, negative minutes") << QVariant(1) << date << QVariant(QStringLiteral("09:55:00"))
                                              << QVariant(QStringLiteral("-5")) << Recheck::HourChange;
    // Differs from the row above only in Other, yet goes back to WhenPast: a number too large for
    // 16 bits is not treated as a minute out of range.
    QTest::newRow("hourly, minutes beyond 16 bits") << QVariant(1) << date << QVariant(QStringLiteral("09:55:00"))
                                                    << QVariant(QStringLiteral("40000")) << Recheck::WhenPast;
    // Day 28 exists in every month; 29 is the first that can be missing, in February, and so the
    // first that needs another look when the month changes.
    QTest::newRow("monthly day 28") << QVariant(4) << date << QVariant(QStringLiteral("09:00:00"))
                                    << QVariant(QStringLiteral("28")) << Recheck::WhenPast;
    QTest::newRow("monthly day 29") << QVariant(4) << date << QVariant(QStringLiteral("09:00:00"))
                                    << QVariant(QStringLiteral("29")) << Recheck::MonthChange;
    QTest::newRow("monthly day 31") << QVariant(4) << date << QVariant(QStringLiteral("09:00:00"))
                                    << QVariant(QStringLiteral("31")) << Recheck::MonthChange;
    QTest::newRow("monthly day 0") << QVariant(4) << date << QVariant(QStringLiteral("09:00:00"))
                                   << QVariant(QStringLiteral("0")) << Recheck::MonthChange;
    QTest::newRow("monthly day 40") << QVariant(4) << date << QVariant(QStringLiteral("09:00:00"))
                                    << QVariant(QStringLiteral("40")) << Recheck::MonthChange;
    // SQLite sorts blobs after all text, so a search for dates up to a text bound does not reach
    // this row even when its day is past.
    QTest::newRow("date held as a blob") << QVariant(3) << QVariant(QByteArray("2024-06-12"))
                                         << QVariant(QStringLiteral("09:00:00")) << days << Recheck::EveryCall;
    QTest::newRow("time held as a blob") << QVariant(2) << date << QVariant(QByteArray("09:00:00")) << days
                                         << Recheck::EveryCall;
    // Text that cannot be read is still text and gets WhenPast, unlike a blob holding a good date.
    QTest::newRow("unreadable date") << QVariant(3) << QVariant(QStringLiteral("someday"))
                                     << QVariant(QStringLiteral("09:00:00")) << days << Recheck::WhenPast;
    QTest::newRow("unreadable time") << QVariant(2) << date << QVariant() << days << Recheck::WhenPast;
    // The text "4" counts as the monthly code, so day 30 brings MonthChange just as it would with
    // a number.
    QTest::newRow("code as text") << QVariant(QStringLiteral("4")) << date << QVariant(QStringLiteral("09:00:00"))
                                  << QVariant(QStringLiteral("30")) << Recheck::MonthChange;
}

void TestRescheduleDifferential::recheck()
{
    QFETCH(QVariant, frequency);
    QFETCH(QVariant, date);
    QFETCH(QVariant, time);
    QFETCH(QVariant, other);
    QFETCH(Recheck, expected);
    AlarmRow row;
    row.frequency = frequency;
    row.date = date;
    row.time = time;
    row.other = other;
    QCOMPARE(recheckOf(row), expected);
}

void TestRescheduleDifferential::rowIsAsLeft_data()
{
    QTest::addColumn<bool>("fileAsLeft");
    QTest::addColumn<bool>("wasLeft");
    QTest::addColumn<bool>("dateIsText");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<bool>("timeIsText");
    QTest::addColumn<QByteArray>("time");
    QTest::addColumn<bool>("expected");

    // These must match leftDate and leftTime in the test body. Only the first row expects true;
    // each later one changes a single input, so every condition is shown to matter alone.
    const QByteArray date = "2024-03-14";
    const QByteArray time = "11:15:00";
    QTest::newRow("as left") << true << true << true << date << true << time << true;
    QTest::newRow("file written by someone else") << false << true << true << date << true << time << false;
    QTest::newRow("never left by this run") << true << false << true << date << true << time << false;
    QTest::newRow("another date") << true << true << true << QByteArray("2024-03-15") << true << time << false;
    QTest::newRow("another time") << true << true << true << date << true << QByteArray("11:16:00") << false;
    // The bytes must match exactly; a trailing blank is enough to make the row count as changed.
    QTest::newRow("time with a blank after it") << true << true << true << date << true << QByteArray("11:15:00 ") << false;
    QTest::newRow("same bytes as a blob date") << true << true << false << date << true << time << false;
    QTest::newRow("same bytes as a blob time") << true << true << true << date << false << time << false;
}

void TestRescheduleDifferential::rowIsAsLeft()
{
    QFETCH(bool, fileAsLeft);
    QFETCH(bool, wasLeft);
    QFETCH(bool, dateIsText);
    QFETCH(QByteArray, date);
    QFETCH(bool, timeIsText);
    QFETCH(QByteArray, time);
    QFETCH(bool, expected);
    const QByteArray leftDate = "2024-03-14";
    const QByteArray leftTime = "11:15:00";
    // An empty optional stands for a row this run has not written or confirmed.
    std::optional<LeftTexts> left;
    if (wasLeft)
        left = LeftTexts{leftDate, leftTime};
    // The leading colons reach the free function, which the test slot of the same name would
    // otherwise hide.
    QCOMPARE(::rowIsAsLeft(fileAsLeft, left, dateIsText, date, timeIsText, time), expected);
}

void TestRescheduleDifferential::chooseRead_data()
{
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<bool>("fileAsLeft");
    QTest::addColumn<bool>("zoneAsLeft");
    QTest::addColumn<bool>("beforeFloor");
    QTest::addColumn<bool>("clockBack");
    QTest::addColumn<bool>("boundMoved");
    QTest::addColumn<bool>("rowsLeft");
    QTest::addColumn<RescheduleRead>("expected");

    // The seven flags follow the column order above, from remembered to rowsLeft.
    QTest::newRow("first call of a run")
        << false << false << false << false << false << false << false << RescheduleRead::Everything;
    // Without a usable memory the other facts do not count, although here the file and the zone
    // are as they were left.
    QTest::newRow("the last call failed")
        << false << true << true << false << false << true << true << RescheduleRead::Everything;
    QTest::newRow("someone else wrote to the file")
        << true << false << true << false << false << true << true << RescheduleRead::Everything;
    QTest::newRow("the zone changed")
        << true << true << false << false << false << true << true << RescheduleRead::Everything;
    // Both beforeFloor and clockBack are set, and beforeFloor wins: the memory does not reach back
    // that far.
    QTest::newRow("clock back beyond the looks")
        << true << true << true << true << true << false << true << RescheduleRead::Everything;
    QTest::newRow("clock back a little")
        << true << true << true << false << true << false << true << RescheduleRead::LookedAgain;
    // With the clock back, rowsLeft makes no difference; this row and the one above expect the
    // same read.
    QTest::newRow("clock back a little, none left")
        << true << true << true << false << true << false << false << RescheduleRead::LookedAgain;
    // Rows known as left do not cause a read by themselves; the bound has to move first.
    QTest::newRow("nothing passed since")
        << true << true << true << false << false << false << true << RescheduleRead::Nothing;
    QTest::newRow("rows passed, none known as left")
        << true << true << true << false << false << true << false << RescheduleRead::Passed;
    // Differs from the row above only in rowsLeft, which decides whether the index can spare
    // reading some rows in full.
    QTest::newRow("rows passed, some known as left")
        << true << true << true << false << false << true << true << RescheduleRead::PassedFromIndex;
}

void TestRescheduleDifferential::chooseRead()
{
    QFETCH(bool, remembered);
    QFETCH(bool, fileAsLeft);
    QFETCH(bool, zoneAsLeft);
    QFETCH(bool, beforeFloor);
    QFETCH(bool, clockBack);
    QFETCH(bool, boundMoved);
    QFETCH(bool, rowsLeft);
    QFETCH(RescheduleRead, expected);
    // Filled by field name, so the struct may be reordered without touching the table.
    RescheduleFacts facts;
    facts.remembered = remembered;
    facts.fileAsLeft = fileAsLeft;
    facts.zoneAsLeft = zoneAsLeft;
    facts.beforeFloor = beforeFloor;
    facts.clockBack = clockBack;
    facts.boundMoved = boundMoved;
    facts.rowsLeft = rowsLeft;
    QCOMPARE(::chooseRead(facts), expected);
}

// A row the scheduler knows from its earlier calls, changed by another program in what the index does
// not show (its Frequency), is read again and moved on by its new rule.
void TestRescheduleDifferential::rowChangedBesideTheSchedulerIsReadAgain()
{
    AlarmFixture f;
    const qint64 id = f.add(QStringLiteral("Stand up"), 1, QStringLiteral("2024-03-14"), QStringLiteral("09:15:00"),
                            QStringLiteral("15"));
    // Three calls in a row let the scheduler come to know the row: at 10:20 it moves to 11:15, at
    // 11:20 to 12:15, at 12:20 to 13:15.
    for (const int hour : {10, 11, 12}) {
        f.clock.set(QDateTime(QDate(2024, 3, 14), QTime(hour, 20)));
        QVERIFY(f.scheduler.FindNextAlarm().ok());
        QCOMPARE(f.row(id).time.toString(), QStringLiteral("%1:15:00").arg(hour + 1));
    }
    {
        AlarmConnection connection(f.database);
        QSqlQuery query(connection.db());
        // Date and Time stay at 2024-03-14 13:15:00, so the index entries look just as the
        // scheduler left them. No WHERE is needed with a single row.
        QVERIFY(query.exec(QStringLiteral("UPDATE Alarms SET Frequency = 2, Other = '1,1,1,1,1,1,1,'")));
    }
    f.clock.set(QDateTime(QDate(2024, 3, 14), QTime(13, 20)));
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    // At 13:20 the daily rule with every day set gives 13:15 tomorrow. The old hourly rule would
    // have given 14:15 today, so a stale memory shows at once.
    QCOMPARE(f.row(id).date.toString(), QStringLiteral("2024-03-15"));
    QCOMPARE(f.row(id).time.toString(), QStringLiteral("13:15:00"));
}

QTEST_GUILESS_MAIN(TestRescheduleDifferential)
#include "TestRescheduleDifferential.moc"
