// The settings file and the alarm file as symbolic links into another folder, as dotfile managers
// (GNU Stow and the like) leave them: writes go to the file the link names and the link stays.
#include "alarms/core/AlarmDatabase.h"
#include "alarms/core/AlarmScheduler.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSoundOutput.h"
#include "fakes/FakeTrayService.h"
#include "platform/tray/TrayIcon.h"
#include "settings/SettingsStore.h"
#include "speech/ClipPlayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Makes a link whose text is the given target, and returns true when symlink succeeds. symlink
// does not check that the target exists, which the broken link and the loop below rely on, but it
// fails if the link's name is already taken.
bool makeLink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// Reads the text stored in the link itself, one hop only, so a test can tell a kept link from one
// that was remade to point elsewhere. A failed read, such as on a plain file, gives a null string.
QString linkText(const QString& link)
{
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    // readlink writes no terminating null, so the byte count has to bound the text.
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(length)));
}

// Reads the key through a separate QSettings on the named file, so the check does not depend on
// how SettingsStore follows links.
QString optionIn(const QString& file, const QString& key)
{
    return QSettings(file, QSettings::IniFormat).value(QStringLiteral("Options/") + key).toString();
}

} // namespace

class TestLinkedFiles : public QObject
{
    Q_OBJECT

private slots:
    void settingsWrittenThroughLink_data();
    void settingsWrittenThroughLink();
    void settingsLinkLoopIsNotWritten();
    void alarmFileWrittenThroughLink();
    void brokenAlarmLinkIsRefused();
};

void TestLinkedFiles::settingsWrittenThroughLink_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("absolute link") << "absolute";
    QTest::newRow("relative link") << "relative";
    QTest::newRow("link to a link") << "chain";
    // Here only the target file is missing; its folder exists, so the first write can create the
    // file through the link.
    QTest::newRow("broken link") << "broken";
}

void TestLinkedFiles::settingsWrittenThroughLink()
{
    QFETCH(QString, shape);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("config/Tellora")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dotfiles/tellora")));
    const QString target = dir.filePath(QStringLiteral("dotfiles/tellora/Tellora.ini"));
    const QString link = dir.filePath(QStringLiteral("config/Tellora/Tellora.ini"));
    if (shape != QLatin1String("broken")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Options]\nVoice=Male\n");
    }
    QString linkTarget = target;
    if (shape == QLatin1String("relative")) {
        // A relative link is resolved from the folder that holds it: from config/Tellora, two
        // steps up is the temporary folder, then down to dotfiles/tellora/Tellora.ini.
        linkTarget = QStringLiteral("../../dotfiles/tellora/Tellora.ini");
    } else if (shape == QLatin1String("chain")) {
        // Two hops: config/Tellora/Tellora.ini names dotfiles/Tellora.ini, which names the target.
        // Writing must reach the last of them.
        linkTarget = dir.filePath(QStringLiteral("dotfiles/Tellora.ini"));
        QVERIFY(makeLink(target, linkTarget));
    }
    QVERIFY(makeLink(linkTarget, link));

    SettingsStore store(link);
    QVERIFY(store.WriteSetting(QStringLiteral("Interval"), QStringLiteral("15")));
    // A second write through the same store shows that the first one left the path usable and its
    // key in place.
    QVERIFY(store.WriteSetting(QStringLiteral("Chime"), QStringLiteral("1")));

    QVERIFY(QFileInfo(link).isSymLink());
    // Compared with linkTarget, not target, because in the chain the outer link names the middle
    // link.
    QCOMPARE(linkText(link), linkTarget);
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(optionIn(target, QStringLiteral("Interval")), QStringLiteral("15"));
    QCOMPARE(optionIn(target, QStringLiteral("Chime")), QStringLiteral("1"));
    if (shape != QLatin1String("broken"))
        QCOMPARE(optionIn(target, QStringLiteral("Voice")), QStringLiteral("Male"));
    QCOMPARE(store.ReadSetting(QStringLiteral("Interval"), QString()), QStringLiteral("15"));
    // No temporary file was left beside the link or the target.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("config/Tellora"))).entryList(QDir::Files | QDir::System | QDir::Hidden),
             QStringList{QStringLiteral("Tellora.ini")});
    // The chain's middle link lies one folder higher, in dotfiles, so this list holds the target
    // alone for each shape.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("dotfiles/tellora"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Tellora.ini")});
}

void TestLinkedFiles::settingsLinkLoopIsNotWritten()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.ini"));
    const QString b = dir.filePath(QStringLiteral("b.ini"));
    // The first link is broken until the second one closes the circle; neither name ever leads to
    // a real file.
    QVERIFY(makeLink(b, a));
    QVERIFY(makeLink(a, b));
    SettingsStore store(a);
    // A loop has no final file to write to, so the write must report failure and must not replace
    // either link with a plain file.
    QVERIFY(!store.WriteSetting(QStringLiteral("Interval"), QStringLiteral("15")));
    QCOMPARE(linkText(a), b);
    QCOMPARE(linkText(b), a);
}

void TestLinkedFiles::alarmFileWrittenThroughLink()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data/Tellora")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dotfiles")));
    const QString target = dir.filePath(QStringLiteral("dotfiles/Tellora Alarms.db"));
    const QString link = dir.filePath(QStringLiteral("data/Tellora/Tellora Alarms.db"));
    // Creates the database at its real place first, since preparing through a link to a missing
    // file is refused, as the last test shows.
    QVERIFY(AlarmDatabase(target).prepare());
    QVERIFY(makeLink(target, link));

    const AlarmDatabase database(link, 500);
    QVERIFY(database.prepare());
    AlarmRow row;
    row.description = QStringLiteral("Stand up");
    row.frequency = 1;
    row.date = QStringLiteral("2024-06-01");
    row.time = QStringLiteral("08:45:00");
    row.other = QStringLiteral("45");
    QVERIFY(database.insertRow(row));

    FakeClock clock(QDateTime(QDate(2024, 6, 12), QTime(10, 20)));
    FakeSoundOutput sound;
    ClipPlayer player(sound);
    FakeMessageBoxes boxes;
    FakeShell shell;
    AlarmScheduler scheduler(database, clock, player, boxes, shell);
    // The search also stores what it finds. At 10:20 on June 12 the row of June 1, 08:45 is
    // overdue, and its next time is 10:45 the same day, so the row is rewritten through the link.
    QVERIFY(scheduler.FindNextAlarm());
    QCOMPARE(scheduler.nextAlarm().NextAlarmTime, QTime(10, 45));

    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(linkText(link), target);
    QList<AlarmRow> rows;
    // Opened by the target's own path, so the new date and time are proved to be in the real file.
    QVERIFY(AlarmDatabase(target).readRows(rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].date.toString(), QStringLiteral("2024-06-12"));
    QCOMPARE(rows[0].time.toString(), QStringLiteral("10:45:00"));
    // The journal came and went beside the target, never beside the link.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("data/Tellora"))).entryList(QDir::Files | QDir::System | QDir::Hidden),
             QStringList{QStringLiteral("Tellora Alarms.db")});
}

void TestLinkedFiles::brokenAlarmLinkIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dotfiles")));
    const QString target = dir.filePath(QStringLiteral("dotfiles/Tellora Alarms.db"));
    const QString link = dir.filePath(QStringLiteral("Tellora Alarms.db"));
    QVERIFY(makeLink(target, link));
    // Unlike the settings file, a missing alarm file behind a link is not created: prepare fails
    // with a message, the link stays and the target remains absent.
    const DbStatus status = AlarmDatabase(link).prepare();
    QVERIFY(!status);
    QVERIFY2(status.message().contains(QStringLiteral("does not exist")), qPrintable(status.message()));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(linkText(link), target);
    QVERIFY(!QFileInfo::exists(target));
}

QTEST_GUILESS_MAIN(TestLinkedFiles)
#include "TestLinkedFiles.moc"
