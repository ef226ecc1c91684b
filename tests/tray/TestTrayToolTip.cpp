#include "fakes/FakeTrayService.h"
#include "platform/NamedFormats.h"
#include "platform/tray/TrayIcon.h"
#include "program/TrayToolTip.h"

#include <QTest>

// The tooltip's one owner: what it writes into the icon's record, and when it sends the icon.
class TestTrayToolTip : public QObject
{
    Q_OBJECT

private slots:
    void showWritesWithoutSending_data();
    void showWritesWithoutSending();
    void clockSendsOncePerChange_data();
    void clockSendsOncePerChange();
    void clockLeavesOtherModesAlone_data();
    void clockLeavesOtherModesAlone();
    void nextAlarmFollowedOnlyInAlarmMode();
};

namespace {

const QDateTime kMorning(QDate(2026, 3, 4), QTime(9, 7, 10));

struct Tip
{
    FakeTrayService service;
    TrayIcon icon{service};
    TrayToolTip tip{icon};

    QStringList sentTips() const
    {
        QStringList tips;
        for (const auto& sent : service.sent()) {
            if (sent.command != TrayCommand::Modify)
                return {QStringLiteral("not a Modify")};
            tips.append(sent.toolTip);
        }
        return tips;
    }
};

} // namespace

void TestTrayToolTip::showWritesWithoutSending_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("time, medium") << int(ToolTipMode::Time) << 0 << "09:07 AM";
    QTest::newRow("time, short") << int(ToolTipMode::Time) << 1 << "09:07";
    QTest::newRow("date, long") << int(ToolTipMode::Date) << 0 << "Wednesday, 4 March 2026";
    QTest::newRow("alarm") << int(ToolTipMode::Alarm) << 0 << "Next Alarm: Call";
    QTest::newRow("none") << int(ToolTipMode::None) << 0 << "";
}

void TestTrayToolTip::showWritesWithoutSending()
{
    QFETCH(int, mode);
    QFETCH(int, format);
    QFETCH(QString, expected);
    Tip t;
    t.tip.show(ToolTipMode(mode), format, QStringLiteral("Call"), kMorning);
    QCOMPARE(t.icon.shownToolTip(), expected);
    QCOMPARE(t.tip.text(), expected);
    QCOMPARE(int(t.tip.mode()), mode);
    QCOMPARE(t.tip.format(), format);
    QVERIFY(t.service.sent().isEmpty());
}

void TestTrayToolTip::clockSendsOncePerChange_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected"); // ticks every 10 s from 9:07:10 to 9:09:50
    // The first check after show() sends the unchanged text; then only a new text goes out.
    QTest::newRow("time") << int(ToolTipMode::Time) << QStringList{"09:07 AM", "09:08 AM", "09:09 AM"};
    QTest::newRow("date") << int(ToolTipMode::Date) << QStringList{"Wednesday, 4 March 2026"};
}

void TestTrayToolTip::clockSendsOncePerChange()
{
    QFETCH(int, mode);
    QFETCH(QStringList, expected);
    Tip t;
    t.tip.show(ToolTipMode(mode), 0, QString(), kMorning);
    for (QDateTime now = kMorning; now < kMorning.addSecs(160); now = now.addSecs(10))
        t.tip.followClock(now);
    QCOMPARE(t.sentTips(), expected);

    // Shown again in the same mode and format: the next check resends the text it holds.
    t.service.clear();
    t.tip.show(ToolTipMode(mode), 0, QString(), kMorning.addSecs(160));
    t.tip.followClock(kMorning.addSecs(162));
    t.tip.followClock(kMorning.addSecs(165));
    QCOMPARE(t.sentTips(), QStringList{expected.last()});
}

void TestTrayToolTip::clockLeavesOtherModesAlone_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("alarm") << int(ToolTipMode::Alarm);
    QTest::newRow("none") << int(ToolTipMode::None);
}

void TestTrayToolTip::clockLeavesOtherModesAlone()
{
    QFETCH(int, mode);
    Tip t;
    t.tip.show(ToolTipMode(mode), 0, QStringLiteral("Call"), kMorning);
    const QString shown = t.icon.shownToolTip();
    for (int minutes = 0; minutes < 3; ++minutes)
        t.tip.followClock(kMorning.addSecs(60 * minutes));
    QVERIFY(t.service.sent().isEmpty());
    QCOMPARE(t.icon.shownToolTip(), shown);
}

void TestTrayToolTip::nextAlarmFollowedOnlyInAlarmMode()
{
    Tip t;
    t.tip.show(ToolTipMode::Time, 0, QStringLiteral("Call"), kMorning);
    t.tip.nextAlarmChanged(QStringLiteral("Lunch"));
    QVERIFY(t.service.sent().isEmpty());
    QCOMPARE(t.icon.shownToolTip(), QStringLiteral("09:07 AM"));

    t.tip.show(ToolTipMode::Alarm, 0, QStringLiteral("Lunch"), kMorning);
    t.tip.nextAlarmChanged(QStringLiteral("Lunch"));
    QVERIFY(t.service.sent().isEmpty());
    t.tip.nextAlarmChanged(QStringLiteral("Dinner"));
    t.tip.nextAlarmChanged(QStringLiteral("none"));
    QCOMPARE(t.sentTips(), (QStringList{"Next Alarm: Dinner", "Next Alarm: none"}));
    QCOMPARE(t.icon.shownToolTip(), QStringLiteral("Next Alarm: none"));

    // A description too long for the field is cut as the record cuts every text.
    t.tip.nextAlarmChanged(QString(80, QLatin1Char('x')));
    QCOMPARE(t.icon.shownToolTip().size(), 63);
}

QTEST_MAIN(TestTrayToolTip)
#include "TestTrayToolTip.moc"
