/*
 * Stores a table of malformed alarm rows and one well-formed hourly alarm in the same database,
 * then drives the scheduler, a simulated day of firings, the alarm grid and the editor over them.
 * badRows() supplies the data, and its usable flag decides how strictly a stored row is compared
 * later. A snapshot of the rows is taken before the scheduler first runs, and sameFields() holds
 * later reads against it. The stages share one fixture and build on each other: the grid and the
 * editor get the rows as the day of firings left them.
 */
#include "alarms/ui/AlarmEditor.h"
#include "alarms/AlarmFixture.h"
#include "alarms/ui/AlarmsPanel.h"
#include "fakes/FakeFileDialogs.h"

#include <QDialog>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The good alarm is stored for 09:35, before this moment, so the scheduler has to move it on to
// 10:35.
const QDateTime kNow(QDate(2024, 3, 14), QTime(10, 30));

struct BadRow
{
    QString name;
    QVariant frequency, date, time, other, description;
    bool usable;   // false: no reader can use it, so it must stay exactly as it is
};

// The flag is an expectation about the scheduler: monthly day 0 counts as usable and may get a new
// date, while hourly with 10^9 minutes must keep its date and time. The long texts are 1 << 20, or
// 1048576, characters.
QList<BadRow> badRows()
{
    const QVariant null;
    const QString days = QStringLiteral("1,1,1,1,1,1,1,");
    const QString megabyte(1 << 20, QLatin1Char('x'));
    QList<BadRow> rows = {
        {"every field null", null, null, null, null, null, false},
        {"every field empty", "", "", "", "", "", false},
        {"text where numbers and dates belong", "daily", "next week", "noon", "weekdays", "Text", false},
        {"binary everywhere", QByteArray("\x00\xff\x01", 3), QByteArray("\xfe\x00", 2), QByteArray("\x01", 1),
         QByteArray("\x00", 1), QByteArray("\xff\xfe\x00", 3), false},
        {"date as a number", 3, 45000, "09:00:00", days, "Number date", false},
        {"date as a fraction", 3, 45000.5, "09:00:00", days, "Fraction date", false},
        {"frequency 2.5", 2.5, "2024-03-01", "09:00:00", days, "Half daily", false},
        {"frequency 10^9", 1000000000, "2024-03-01", "09:00:00", "15", "Big frequency", false},
        {"hourly minutes 10^9", 1, "2024-03-01", "09:00:00", "1000000000", "Hourly 10^9", false},
        {"daily, every day off", 2, "2024-03-01", "09:00:00", "0,0,0,0,0,0,0,", "Never", false},
        {"daily 1 MB day list of zeros", 2, "2024-03-01", "09:00:00", QString(1 << 20, QLatin1Char('0')), "Zeros", false},
        {"weekly 1 MB time", 3, "2024-03-01", megabyte, days, "Long time", false},
        {"monthly 1 MB other", 4, "2024-03-01", "09:00:00", megabyte, "Long other", true},
        {"monthly day 0", 4, "2024-03-01", "09:00:00", "0", "Day 0", true},
        {"monthly day -5", 4, "2024-03-01", "09:00:00", "-5", "Day -5", true},
        {"hourly with a 1 MB description", 1, "2024-03-01", "09:00:00", "50", megabyte, true},
    };
    // Five frequencies at two far ends of the calendar make ten more rows. They are marked usable,
    // so the comparison lets their date and time move but nothing else.
    for (const int frequency : {0, 1, 2, 3, 4}) {
        for (const char* date : {"0001-01-01", "9999-12-31"}) {
            rows.append({QStringLiteral("frequency %1 on %2").arg(frequency).arg(QLatin1String(date)), frequency,
                         QLatin1String(date), "23:59:59", days, QStringLiteral("Edge %1").arg(frequency), true});
        }
    }
    return rows;
}

// With scheduleToo false the date and time are left out, for rows the scheduler may rightly have
// moved on.
bool sameFields(const AlarmRow& a, const AlarmRow& b, bool scheduleToo)
{
    // The type and nullness are compared beside the value, because == alone calls an int 3 and a
    // double 3.0 equal, and a row left alone must keep its stored type too.
    const auto same = [](const QVariant& x, const QVariant& y) {
        return x.isNull() == y.isNull() && x.typeId() == y.typeId() && x == y;
    };
    bool equal = a.id == b.id && same(a.description, b.description) && same(a.message, b.message)
                 && same(a.sound, b.sound) && same(a.program, b.program) && same(a.frequency, b.frequency)
                 && same(a.other, b.other);
    if (scheduleToo)
        equal = equal && same(a.date, b.date) && same(a.time, b.time);
    return equal;
}

} // namespace

// One alarm file holding every kind of broken row next to good ones, through the scheduler, the
// firing of a day's alarms, the alarm list and the editor.
class TestBadAlarmRows : public QObject
{
    Q_OBJECT

private slots:
    void badRowsArePassedOverAndKept();
};

void TestBadAlarmRows::badRowsArePassedOverAndKept()
{
    AlarmFixture f;
    f.clock.set(kNow);
    const QList<BadRow> bad = badRows();
    QList<qint64> ids;
    for (const BadRow& row : bad)
        ids.append(f.add(row.description, row.frequency, row.date, row.time, row.other, QStringLiteral("bad")));
    // Added after the bad rows, so that index i in badRows() is also index i in what readRows()
    // returns.
    const qint64 good = f.add(QStringLiteral("Good"), 1, QStringLiteral("2024-03-14"), QStringLiteral("09:35:00"),
                              QStringLiteral("35"), QStringLiteral("good"));
    QList<AlarmRow> before;
    QVERIFY(f.database.readRows(before).ok());

    const auto checkRows = [&] {
        QList<AlarmRow> now;
        QVERIFY(f.database.readRows(now).ok());
        QCOMPARE(now.size(), before.size());
        for (int i = 0; i < bad.size(); ++i) {
            const AlarmRow& was = before[i];
            const AlarmRow& is = now[i];
            QVERIFY2(sameFields(was, is, !bad[i].usable), qPrintable(bad[i].name));
            // A usable row whose schedule changed must now lie in the future, or less than a
            // second behind the fake clock. A row still holding its old date and time passes
            // without this test.
            if (bad[i].usable && !sameFields(was, is, true)) {
                const auto moment = alarmMoment(is.date, is.time);
                QVERIFY2(moment && moment->msecsTo(f.clock.now()) < 1000, qPrintable(bad[i].name));
            }
        }
    };

    // The scheduler: the good alarm is next, every row the rules cannot use is left alone.
    QVERIFY(f.scheduler.RescheduleAlarms().ok());
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    QCOMPARE(f.scheduler.nextAlarm().NextAlarmDescription, QStringLiteral("Good"));
    QCOMPARE(f.scheduler.nextAlarmMoment(), QDateTime(kNow.date(), QTime(10, 35)));
    checkRows();

    // A day of alarms fired in their minutes: every firing moves on, so the walk ends.
    // Alarms of one moment run one after another in the order of their IDs.
    QDateTime last = f.scheduler.nextAlarmMoment();
    qint64 lastId = f.scheduler.nextAlarmId();
    int fired = 0;
    // The cap of 200 stops a walk that would otherwise never reach the next day's 10:30.
    for (; fired < 200 && f.scheduler.nextAlarmMoment().isValid()
           && f.scheduler.nextAlarmMoment() < kNow.addDays(1);
         ++fired) {
        // Twenty seconds past the moment is late, yet still inside the alarm's own minute.
        f.clock.set(f.scheduler.nextAlarmMoment().addSecs(20));
        QVERIFY(f.scheduler.FireDueAlarm().ok());
        const QDateTime next = f.scheduler.nextAlarmMoment();
        const qint64 nextId = f.scheduler.nextAlarmId();
        // Progress means a later moment, or the same moment with a higher ID. An alarm that came
        // up again unchanged would fail here at once instead of using up the cap.
        QVERIFY2(!next.isValid() || next > last || (next == last && nextId > lastId), qPrintable(next.toString()));
        // Recurring rows of a moment move on once all of that moment's alarms have run.
        const bool momentDone = next != last;
        last = next;
        lastId = nextId;
        if (momentDone)
            checkRows();
    }
    // From 10:35 to 09:35 the next morning the good alarm alone fires 24 times.
    QVERIFY(fired >= 24);   // the good alarm once an hour at least
    QVERIFY(fired < 200);
    QCOMPARE(f.row(good).time.toString().right(5), QStringLiteral("35:00"));
    // Both texts are the message fields given to add() above, so a box with any other wording,
    // such as an error, fails the test.
    for (const auto& box : f.boxes.shown())
        QVERIFY(box.text == QLatin1String("good") || box.text == QLatin1String("bad"));

    // The alarm list shows every row and the editor opens on each, and cancelling writes nothing.
    FakeFileDialogs files;
    QDialog host;
    auto* panel = new AlarmsPanel(AlarmsPanelContext{f.database, f.scheduler, f.clock, files}, &host);
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(panel);
    host.show();
    panel->refresh();
    QList<AlarmRow> listed;
    // The firings changed some rows, so a fresh read is the baseline for the editor stage.
    QVERIFY(f.database.readRows(listed).ok());
    auto* grid = host.findChild<QTableView*>(QStringLiteral("DBGrid1"));
    QVERIFY(grid);
    QCOMPARE(grid->model()->rowCount(), listed.size());
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        for (int column = 0; column < grid->model()->columnCount(); ++column) {
            const QModelIndex index = grid->model()->index(row, column);
            // Called directly, so that cells the view has not painted are formatted too. The text
            // is thrown away: the point is that formatting it comes to an end.
            if (auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(index)))
                delegate->displayText(index.data(), QLocale());
        }
        // The row is made current before listedAlarm() is asked for the alarm to edit.
        grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 1),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        frmCreateAlarm editor(AlarmsPanelContext{f.database, f.scheduler, f.clock, files}, EditorMode::ListedAlarm,
                              panel->listedAlarm(), [panel](qint64 saved) { panel->refresh(saved); }, &host);
        editor.show();
        editor.activateWindow();
        // Lets the events of showing the editor run before it is cancelled.
        QTest::qWait(0);
        editor.reject();
    }
    QList<AlarmRow> afterList;
    QVERIFY(f.database.readRows(afterList).ok());
    QCOMPARE(afterList.size(), listed.size());
    // The clock stands still in this stage, so the date and time are compared for usable rows as
    // well.
    for (int i = 0; i < listed.size(); ++i)
        QVERIFY2(sameFields(listed[i], afterList[i], true), qPrintable(QString::number(i)));
}

QTEST_MAIN(TestBadAlarmRows)
#include "TestBadAlarmRows.moc"
