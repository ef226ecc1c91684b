/*
 * Checks the alarm file on real SQLite files in temporary folders, along with the helpers that
 * read and write the texts in its columns. The fault and read-only tests build a file, hash it,
 * call prepare(), then compare the message and the bytes. The locking, journal and kill tests go
 * through a rescheduling, the last one in a child process. TZ, XDG_DATA_HOME and the umask belong
 * to the whole process, so a test that changes one puts it back. Named SQL connections are shared
 * by the process too, so their handles must be gone before removeDatabase().
 */
#include "AlarmFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs SQL on a plain SQLite connection of its own (another program's view of the file).
bool runSql(const QString& path, const QStringList& statements)
{
    // The address of the argument tells this connection from others open at the same time, as Qt
    // would replace a connection whose name is used again.
    const QString name = QStringLiteral("raw-%1").arg(quintptr(&statements));
    bool ok = true;
    {
        // The inner block ends the lives of db and query before removeDatabase(); with either
        // still alive Qt warns that the connection is in use. The result therefore lives outside
        // the block.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        for (const QString& statement : statements) {
            // After a failure ok stays false, so the remaining statements are skipped and the
            // first error is the one printed.
            if (ok && !query.exec(statement)) {
                qWarning() << statement << query.lastError().text();
                ok = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test:
// it fills the table of rows for the slot of the same name, which then runs once per row.
class TestAlarmDatabase : public QObject
{
    Q_OBJECT

private slots:
    void defaultPathFollowsXdgDataHome();
    void createsOwnerOnlyFileWithSchema();
    void preparedTwiceKeepsRows();
    void numberInText_data();
    void numberInText();
    void decimalPrefix_data();
    void decimalPrefix();
    void localTimeRemembersOffsetsUntilToldToForget();
    void weekdayFlags();
    void actionsAndFrequency();
    void storedForms();
    void faults_data();
    void faults();
    void lockedFileStopsReschedulingAndKeepsItsState();
    void journalKeptBetweenWrites_data();
    void journalKeptBetweenWrites();
    void readOnly_data();
    void readOnly();
    void survivesKillDuringReschedule();
};

void TestAlarmDatabase::defaultPathFollowsXdgDataHome()
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/tellora-data-home");
    QCOMPARE(AlarmDatabase::defaultPath(), QStringLiteral("/tmp/tellora-data-home/Tellora/Tellora Alarms.db"));
    // An empty value is put back as unset; for this variable the XDG rules give both the same
    // meaning.
    if (saved.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

void TestAlarmDatabase::createsOwnerOnlyFileWithSchema()
{
    QTemporaryDir dir;
    // The folder does not exist yet, so prepare() has to make it as well as the file.
    const QString path = dir.filePath(QStringLiteral("new folder/Tellora Alarms.db"));
    const mode_t savedMask = ::umask(0);   // the file must be 0600 whatever the umask
    // The status is checked only after the umask is back, because a failing QVERIFY2 returns from
    // the function at once. Under a umask of 077 a file made with mode 0666 would also end up as
    // 0600, which would hide a missing restriction; under 0 it cannot.
    const DbStatus status = AlarmDatabase(path).prepare();
    ::umask(savedMask);
    QVERIFY2(status.ok(), qPrintable(status.message()));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    // Hidden files are listed too, so a journal or temporary file left beside the database would
    // fail this.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("new folder"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Tellora Alarms.db")});

    AlarmConnection connection{AlarmDatabase(path), true};
    QVERIFY(connection.isOpen());
    QSqlQuery query(connection.db());
    // exec() leaves the query before its first row, so next() has to succeed before value() can be
    // read.
    QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
    QCOMPARE(query.value(0).toInt(), AlarmDatabase::kSchemaVersion);
    QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM Alarms")) && query.next());
    QCOMPARE(query.value(0).toInt(), 0);
}

void TestAlarmDatabase::preparedTwiceKeepsRows()
{
    AlarmFixture f;
    f.add(QStringLiteral("Keep"), 0, QStringLiteral("2024-03-14"), QStringLiteral("09:00:00"));
    const QByteArray before = fileHash(f.database.path());
    QVERIFY(f.database.prepare().ok());
    // Equal hashes show that preparing a finished file changes no byte of it, which the row check
    // below could not tell.
    QCOMPARE(fileHash(f.database.path()), before);
    QList<AlarmRow> rows;
    QVERIFY(f.database.readRows(rows).ok());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().description.toString(), QStringLiteral("Keep"));
}

// The number is read from the start of the text, past blanks, up to the first character that
// cannot belong to it, then rounded to a whole with halves going to the even neighbour. So "31st"
// gives 31, 2.5 gives 2 but 3.5 gives 4, "1e30" stops at the e and gives 1, and text without a
// number gives 0.
void TestAlarmDatabase::numberInText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::newRow("plain") << "45" << 45.0;
    QTest::newRow("leading blanks") << "  15" << 15.0;
    QTest::newRow("trailing text") << "31st" << 31.0;
    QTest::newRow("half to even down") << "2.5" << 2.0;
    QTest::newRow("half to even up") << "3.5" << 4.0;
    QTest::newRow("fraction") << "44.6" << 45.0;
    QTest::newRow("negative") << "-5" << -5.0;
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("exponent not read") << "1e30" << 1.0;
    QTest::newRow("day list") << "1,1,1,1,1,1,1," << 1.0;
}

void TestAlarmDatabase::numberInText()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    // The :: is needed: inside this class the plain name finds the test slot, not the function
    // under test.
    QCOMPARE(::numberInText(text), number);
}

// The expected length counts from the starting position, not from the start of the text: "ab12"
// from 2 gives 2. A sign or a point counts only together with a digit, and an exponent only when
// asked for and followed by a digit, so "1e+" gives 1.
void TestAlarmDatabase::decimalPrefix_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("exponent");
    QTest::addColumn<int>("length");
    QTest::newRow("digits") << "45 min" << 0 << false << 2;
    QTest::newRow("sign and fraction") << "-2.5x" << 0 << false << 4;
    QTest::newRow("fraction alone") << ".5" << 0 << false << 2;
    QTest::newRow("point after digits") << "5." << 0 << false << 2;
    QTest::newRow("sign alone") << "+" << 0 << false << 0;
    QTest::newRow("point alone") << "." << 0 << false << 0;
    QTest::newRow("from the middle") << "ab12" << 2 << false << 2;
    QTest::newRow("exponent read when asked") << "1e30" << 0 << true << 4;
    QTest::newRow("signed exponent") << "2.5E-3 " << 0 << true << 6;
    QTest::newRow("exponent not asked") << "1e30" << 0 << false << 1;
    QTest::newRow("e without digits") << "1e+" << 0 << true << 1;
    // These are Arabic-Indic digits, which Unicode classes as decimal digits; the prefix takes
    // ASCII digits alone.
    QTest::newRow("other digits do not count") << QString::fromUtf16(u"\u0661\u0662") << 0 << false << 0;
}

void TestAlarmDatabase::decimalPrefix()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(bool, exponent);
    QFETCH(int, length);
    QCOMPARE(decimalPrefixLength(text, from, exponent), qsizetype(length));
}

void TestAlarmDatabase::localTimeRemembersOffsetsUntilToldToForget()
{
    const QByteArray zone = qgetenv("TZ");
    // tzset() makes the C library take up the changed TZ; setting the variable alone is not enough
    // to rely on.
    const auto setZone = [](const QByteArray& name) {
        qputenv("TZ", name);
        ::tzset();
    };
    const QDate day(2024, 1, 15);
    const QTime nine(9, 0);
    setZone("UTC");
    LocalTime local;
    // This reading also fills the instance's memory for the day; without it the reading after the
    // change of zone would have no old offset to return.
    QCOMPARE(local.moment(day, nine).offsetFromUtc(), 0);
    setZone("Asia/Tokyo");
    // The day's offset is remembered by this instance alone: a fresh reading sees the new zone.
    const int remembered = local.moment(day, nine).offsetFromUtc();
    const int fresh = localMoment(day, nine).offsetFromUtc();
    local.forgetOffsets();
    const int forgotten = local.moment(day, nine).offsetFromUtc();
    // A null value means TZ was not set, an empty one that it was set to nothing. The C library
    // treats the two differently, so each is put back as it was.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    ::tzset();
    // The three readings are compared only now because a failing QCOMPARE returns at once and
    // would leave the later tests in the Tokyo zone. Tokyo is nine hours ahead of UTC, so the new
    // offset is 32400 seconds.
    QCOMPARE(remembered, 0);
    QCOMPARE(fresh, 9 * 3600);
    QCOMPARE(forgotten, 9 * 3600);
}

void TestAlarmDatabase::weekdayFlags()
{
    // Days are counted from 1 by their place in the list: here the first and seventh are off and 2
    // to 6 are on.
    const QString list = QStringLiteral("0,1,1,1,1,1,0,");
    QVERIFY(!weekdayFlag(list, 1));
    for (int w = 2; w <= 6; ++w)
        QVERIFY(weekdayFlag(list, w));
    QVERIFY(!weekdayFlag(list, 7));
    QVERIFY(weekdayFlag(QStringLiteral("1,1,1,1,1,1,1"), 7));   // no final comma reads the same
    QVERIFY(weekdayFlag(QStringLiteral("0,0,0,0,0,0,2,"), 7));  // any non-zero number is on
    QVERIFY(!weekdayFlag(QStringLiteral("0,0,0"), 7));          // missing is off
    // 40000 is refused while -32768 is taken: the values fit a signed 16-bit number, whose range
    // ends at 32767. A number out of range gives no value rather than a clipped one.
    QCOMPARE(otherNumber(QVariant(QStringLiteral("40000"))), std::nullopt);
    QCOMPARE(otherNumber(QVariant()), std::nullopt);
    QCOMPARE(otherNumber(QVariant(QStringLiteral("-32768"))), std::optional<int>(-32768));
}

void TestAlarmDatabase::actionsAndFrequency()
{
    QVERIFY(!actionPresent(QVariant()));
    QVERIFY(!actionPresent(QVariant(QString())));
    // A single blank is an action; only null and the empty text count as none.
    QVERIFY(actionPresent(QVariant(QStringLiteral(" "))));
    QCOMPARE(frequencyOf(QVariant(QStringLiteral("4"))), std::optional<Frequency>(Frequency::Monthly));
    QCOMPARE(frequencyOf(QVariant(0)), std::optional<Frequency>(Frequency::Once));
    QCOMPARE(frequencyOf(QVariant(5)), std::nullopt);
    // Text without a number must not turn into 0 as it does in numberInText(), since 0 is a valid
    // frequency and would make the alarm a Once alarm.
    QCOMPARE(frequencyOf(QVariant(QStringLiteral("x"))), std::nullopt);
}

void TestAlarmDatabase::storedForms()
{
    QCOMPARE(storedDate(QDate(1998, 2, 28)), QStringLiteral("1998-02-28"));
    QCOMPARE(storedTime(QTime(17, 30)), QStringLiteral("17:30:00"));
    QCOMPARE(readStoredDate(QStringLiteral("0001-01-01")), std::optional<QDate>(QDate(1, 1, 1)));
    QCOMPARE(readStoredDate(QStringLiteral("14/03/2024")), std::nullopt);
    QCOMPARE(readStoredTime(QStringLiteral("09:00:40")), std::optional<QTime>(QTime(9, 0, 40)));
    // Seconds may be missing when a time is read, though storedTime() writes them. Other notations
    // give no value instead of a guess.
    QCOMPARE(readStoredTime(QStringLiteral("09:00")), std::optional<QTime>(QTime(9, 0)));
    QCOMPARE(readStoredTime(QStringLiteral("9:00 AM")), std::nullopt);
    QCOMPARE(alarmMoment(QStringLiteral("2024-03-14"), QStringLiteral("09:00:40")),
             std::optional<QDateTime>(QDateTime(QDate(2024, 3, 14), QTime(9, 0, 40))));
}

// The kind selects how faults() builds the file; the failure is a piece of text that the message
// from prepare() has to contain.
void TestAlarmDatabase::faults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failure");
    QTest::newRow("zero bytes") << "zero" << "is empty (zero bytes)";
    QTest::newRow("text file") << "text" << "is not an SQLite database";
    QTest::newRow("damaged header page") << "header" << "cannot be read";
    QTest::newRow("damaged table page") << "table" << "is damaged";
    QTest::newRow("another program's SQLite file") << "other" << "another program";
    QTest::newRow("another program's Alarms table") << "otheralarms" << "another program";
    QTest::newRow("newer schema") << "newer" << "newer Tellora";
    QTest::newRow("column missing") << "column" << "has no column Other";
    QTest::newRow("folder in its place") << "folder" << "is a folder";
    QTest::newRow("exclusively locked") << "locked" << "database is locked";
    QTest::newRow("loop of links") << "loop" << "is reached through a loop of symbolic links";
    QTest::newRow("link to nothing") << "dangling" << "is a symbolic link to \"";
}

// Whatever is wrong with the file, prepare() must fail with a one-line message naming the path and
// leave the file's bytes as they were. The branches below set up one fault each.
void TestAlarmDatabase::faults()
{
    QFETCH(QString, kind);
    QFETCH(QString, failure);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tellora Alarms.db"));
    const AlarmDatabase database(path, 200);
    const auto makeTellora = [&] {
        // The row gives the UPDATE of the locked case something to change.
        QVERIFY(AlarmDatabase(path).prepare().ok());
        QVERIFY(runSql(path, {QStringLiteral("INSERT INTO Alarms (Description, Frequency, Date, Time) "
                                             "VALUES ('x', 1, '2024-01-01', '09:00:00')")}));
    };
    // Declared outside the branches so that the lock lasts through prepare() below. In the other
    // cases it stays invalid, which the clean-up at the end tests for.
    QSqlDatabase locker;
    if (kind == QLatin1String("zero")) {
        // Opening for writing is enough to make a file of zero bytes. SQLite itself would take
        // such a file for a new, empty database, so this fault does not show up as an SQLite
        // error.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Options]\nInterval=2\n");
    } else if (kind == QLatin1String("header") || kind == QLatin1String("table")) {
        makeTellora();
        QFile file(path);
        // ReadWrite keeps the contents; WriteOnly alone would cut the file to nothing.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Page 1 holds the schema; the Alarms table's root page follows it.
        QVERIFY(file.seek(kind == QLatin1String("header") ? 100 : AlarmDatabase::kPageSize));
        // The header case starts at byte 100, just past the SQLite file header, so the file still
        // passes for a database but its schema page is garbage. The table case overwrites page 2
        // from its first byte and leaves the schema readable.
        file.write(QByteArray(AlarmDatabase::kPageSize, '\xA5'));
    } else if (kind == QLatin1String("other")) {
        QVERIFY(runSql(path, {QStringLiteral("CREATE TABLE Notes (Body TEXT)"),
                              QStringLiteral("INSERT INTO Notes VALUES ('mine')")}));
    } else if (kind == QLatin1String("otheralarms")) {
        // The table name fits and a version is set, but there is no application_id, so the file
        // counts as another program's. The column case below sets the id and gets as far as the
        // missing column.
        QVERIFY(runSql(path, {QStringLiteral("CREATE TABLE Alarms (ID INTEGER PRIMARY KEY, Description TEXT)"),
                              QStringLiteral("PRAGMA user_version = 1")}));
    } else if (kind == QLatin1String("newer")) {
        makeTellora();
        QVERIFY(runSql(path, {QStringLiteral("PRAGMA user_version = 7")}));
    } else if (kind == QLatin1String("column")) {
        QVERIFY(runSql(path, {QStringLiteral("CREATE TABLE Alarms (ID INTEGER PRIMARY KEY, Description TEXT, "
                                             "Message TEXT, Sound TEXT, Program TEXT, Frequency INTEGER, Date TEXT, "
                                             "Time TEXT)"),
                              QStringLiteral("PRAGMA application_id = %1").arg(AlarmDatabase::kApplicationId),
                              QStringLiteral("PRAGMA user_version = 1")}));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("loop")) {
        // QFile::link() takes the target first and then the link's name. The target need not exist
        // yet, so the two links can point at each other.
        QVERIFY(QFile::link(path + QStringLiteral(".other"), path));
        QVERIFY(QFile::link(path, path + QStringLiteral(".other")));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("moved away.db")), path));
    } else if (kind == QLatin1String("locked")) {
        makeTellora();
        locker = database.addConnection(QStringLiteral("locker"));
        QVERIFY(locker.isValid());
        QSqlQuery query(locker);
        // An exclusive transaction in the rollback-journal mode keeps out readers as well as
        // writers, so even looking at the schema fails.
        QVERIFY(query.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(query.exec(QStringLiteral("UPDATE Alarms SET Description = 'held'")));
    }
    const QByteArray before = fileHash(path);
    const QStringList listing = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const DbStatus status = database.prepare();
    QVERIFY(!status.ok());
    QVERIFY2(status.message().contains(path), qPrintable(status.message()));
    QVERIFY2(status.message().contains(failure), qPrintable(status.message()));
    QVERIFY(!status.message().contains(QLatin1Char('\n')));
    QCOMPARE(fileHash(path), before);
    // A new name here would mean that prepare() left something behind; with the dangling link, for
    // one, a database created through it would appear as "moved away.db".
    if (kind != QLatin1String("locked"))
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), listing);

    if (locker.isValid()) {
        QSqlQuery(locker).exec(QStringLiteral("ROLLBACK"));
        locker.close();
        // Assigning an empty handle drops the last reference to the connection, which has to
        // happen before its name is removed.
        locker = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        // The same object succeeds once the lock is gone, so a locked file is a passing fault.
        QVERIFY(database.prepare().ok());
    }
}

void TestAlarmDatabase::lockedFileStopsReschedulingAndKeepsItsState()
{
    AlarmFixture f;
    const qint64 id = f.add(QStringLiteral("Hourly"), 1, QStringLiteral("2024-03-14"), QStringLiteral("09:15:00"),
                            QStringLiteral("15"));
    f.clock.set(QDateTime(QDate(2024, 3, 14), QTime(10, 20)));
    {
        QSqlDatabase writer = f.database.addConnection(QStringLiteral("writer"));
        QSqlQuery query(writer);
        // BEGIN IMMEDIATE takes the write lock but still lets others read, so the scheduler can
        // see the overdue alarm and fails when it has to store the new time.
        QVERIFY(query.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(query.exec(QStringLiteral("UPDATE Alarms SET Message = 'pending'")));
        const DbStatus status = f.scheduler.FindNextAlarm();
        QVERIFY(!status.ok());
        QVERIFY2(status.message().contains(QStringLiteral("database is locked")), qPrintable(status.message()));
        QVERIFY(status.message().contains(f.database.path()));
        QVERIFY(query.exec(QStringLiteral("ROLLBACK")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    QCOMPARE(f.row(id).time.toString(), QStringLiteral("09:15:00"));
    QVERIFY(f.scheduler.FindNextAlarm().ok());
    // The alarm runs at 15 minutes past each hour. At 10:20 the 10:15 run has passed too, so the
    // stored 09:15 moves straight to 11:15.
    QCOMPARE(f.row(id).time.toString(), QStringLiteral("11:15:00"));
}

void TestAlarmDatabase::journalKeptBetweenWrites_data()
{
    QTest::addColumn<bool>("wal");
    QTest::addColumn<int>("pageSize");   // 0: the file as made here
    QTest::newRow("file made here") << false << 0;
    QTest::newRow("file made earlier with 4 KiB pages") << false << 4096;
    QTest::newRow("file put in WAL mode by hand") << true << 0;
}

// Writers keep the journal between writes with a cleared header, which is never taken for a
// crashed writer's; a file someone switched to WAL is left in WAL, and a file keeps its page size.
void TestAlarmDatabase::journalKeptBetweenWrites()
{
    QFETCH(bool, wal);
    QFETCH(int, pageSize);
    AlarmFixture f;
    const qint64 id = f.add(QStringLiteral("Hourly"), 1, QStringLiteral("2024-03-14"), QStringLiteral("09:15:00"),
                            QStringLiteral("15"));
    {
        AlarmConnection connection(f.database);
        QSqlQuery query(connection.db());
        // On a file that already has content a new page size takes effect only when VACUUM
        // rebuilds it, and not in WAL mode; no row of the table asks for both.
        if (pageSize)
            QVERIFY(query.exec(QStringLiteral("PRAGMA page_size = %1").arg(pageSize)) && query.exec(QStringLiteral("VACUUM")));
        if (wal) {
            QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
        }
    }
    const QString path = f.database.path();
    // Two rounds, so that the second write meets the journal kept from the first: at 10:20 the
    // alarm moves to 11:15, at 11:20 to 12:15.
    for (const int hour : {10, 11}) {
        f.clock.set(QDateTime(QDate(2024, 3, 14), QTime(hour, 20)));
        QVERIFY(f.scheduler.FindNextAlarm().ok());
        QCOMPARE(f.row(id).time.toString(), QStringLiteral("%1:15:00").arg(hour + 1));
        QVERIFY(!journalIsHot(path));
        QCOMPARE(QFileInfo::exists(path + QStringLiteral("-journal")), !wal);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(20);
    // The page size is stored high byte first: 4096 is the bytes 16 and 0, and 16 * 256 + 0 gives
    // it back. The casts keep a byte above 127 from turning negative.
    QCOMPARE((uchar(header[16]) << 8) | uchar(header[17]), pageSize ? pageSize : AlarmDatabase::kPageSize);
    QCOMPARE(int(header[18]), wal ? 2 : 1);   // the file's own record of its journal mode
    QCOMPARE(int(header[19]), wal ? 2 : 1);
    QVERIFY(f.database.prepare().ok());
    // The journal holds copies of database pages, so it must be no easier to read than the
    // database itself.
    if (!wal)
        QCOMPARE(QFile::permissions(path + QStringLiteral("-journal")), QFile::permissions(path));
}

void TestAlarmDatabase::readOnly_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder") << true;
}

void TestAlarmDatabase::readOnly()
{
    QFETCH(bool, folder);
    if (::geteuid() == 0)
        QSKIP("permissions do not bind root");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tellora Alarms.db"));
    QVERIFY(AlarmDatabase(path).prepare().ok());
    const QString target = folder ? dir.path() : path;
    const QFile::Permissions saved = QFile::permissions(target);
    // The folder keeps its execute bit because without it the file inside could not be reached at
    // all, which is a different failure. A folder without write permission matters because SQLite
    // has to create the journal beside the file.
    QFile::setPermissions(target, QFile::ReadOwner | (folder ? QFile::ExeOwner : QFile::Permissions()));
    const QByteArray before = fileHash(path);
    const DbStatus status = AlarmDatabase(path).prepare();
    // Put back before the checks, as a failing one returns at once and the temporary folder could
    // then not be emptied.
    QFile::setPermissions(target, saved);
    QVERIFY(!status.ok());
    QVERIFY2(status.message().contains(QStringLiteral("read-only")), qPrintable(status.message()));
    QVERIFY(status.message().contains(path));
    QCOMPARE(fileHash(path), before);
}

// Kills a child process in the middle of a rescheduling and checks that the next prepare() finds a
// sound file with all its rows. The moment of the kill cannot be fixed exactly, so it is tried up
// to eight times, until two kills have hit an open transaction.
void TestAlarmDatabase::survivesKillDuringReschedule()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tellora Alarms.db"));
    const AlarmDatabase database(path);
    QVERIFY(database.prepare().ok());
    {
        AlarmConnection connection(database);
        QSqlQuery query(connection.db());
        // One transaction for all the rows; otherwise each INSERT would be a commit of its own,
        // with its own write to disk.
        QVERIFY(query.exec(QStringLiteral("BEGIN")));
        query.prepare(QStringLiteral("INSERT INTO Alarms (Description, Frequency, Date, Time, Other) VALUES (?, ?, ?, ?, ?)"));
        for (int i = 0; i < 10000; ++i) {
            const int frequency = i % 5;
            query.addBindValue(QStringLiteral("Alarm %1").arg(i));
            query.addBindValue(frequency);
            query.addBindValue(storedDate(QDate(2024, 3, 1).addDays(i % 30)));
            query.addBindValue(storedTime(QTime(i % 24, i % 60)));
            // Other depends on the frequency: a minute from 0 to 59 for 1, a day of the month from
            // 1 to 31 for 4, else a day list. Row 11, for example, has frequency 1, the date
            // 2024-03-12, the time 11:11 and the minute 11.
            query.addBindValue(frequency == 1 ? QString::number(i % 60)
                                              : frequency == 4 ? QString::number(i % 31 + 1) : QStringLiteral("1,0,1,0,1,0,1,"));
            QVERIFY(query.exec());
        }
        QVERIFY(query.exec(QStringLiteral("COMMIT")));
    }

    int killedMidTransaction = 0;
    for (int attempt = 0; attempt < 8 && killedMidTransaction < 2; ++attempt) {
        QProcess child;
        child.start(QStringLiteral(TELLORA_ALARM_TEST_HELPER), {QStringLiteral("reschedule"), path});
        QVERIFY(child.waitForStarted(30000));
        QByteArray output;
        QDeadlineTimer deadline(60000);
        // Waits until the child has finished one whole rescheduling, so that the kill does not
        // come while it is still starting. Output is gathered because a line may arrive in pieces.
        while (!output.contains("done 1") && !deadline.hasExpired()) {
            child.waitForReadyRead(1000);
            output += child.readAllStandardOutput();
            QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
        }
        QVERIFY(!deadline.hasExpired());
        // Kill it while a rescheduling transaction is open: its journal is hot.
        while (!journalIsHot(path) && !deadline.hasExpired())
            QThread::usleep(100);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(30000));
        // Counted only after the child is dead: it may have committed between the last look at the
        // journal and the signal.
        if (journalIsHot(path))
            ++killedMidTransaction;

        const DbStatus status = database.prepare();
        QVERIFY2(status.ok(), qPrintable(status.message()));
        AlarmConnection connection(database, true);
        QSqlQuery query(connection.db());
        QVERIFY(query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
        // The pattern wants ten characters with dashes in the fifth and eighth places, so a lost
        // row or a mangled date lowers the first count and a repeated ID the second.
        QVERIFY(query.exec(QStringLiteral("SELECT count(*), count(DISTINCT ID) FROM Alarms WHERE Date LIKE '____-__-__'")) && query.next());
        QCOMPARE(query.value(0).toInt(), 10000);
        QCOMPARE(query.value(1).toInt(), 10000);
    }
    qInfo("killed inside a transaction %d times", killedMidTransaction);
    // If no kill hit a transaction, the checks above have shown nothing about recovery, so that
    // counts as a failure.
    QVERIFY(killedMidTransaction > 0);
}

QTEST_MAIN(TestAlarmDatabase)
#include "TestAlarmDatabase.moc"
