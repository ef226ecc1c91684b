#include "system/Announcements.h"

#include <QDateTime>
#include <QTest>

#include <csignal>

// The real program speaking on a real sound server: what the sink's monitor hears after a left
// click, at an interval boundary and while muted, compared clip by clip with the committed clips.
class TestSpeaking : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void leftClickSpeaksTheTime();
    void intervalBoundaryAnnouncesOnce();
    void muteSilencesTheIntervalButNotTheClick();
};

namespace {

constexpr int kRate = SinkRecorder::kRate;

// The recording of the announcement that a left click on the icon starts now; fails the test
// when no sound ends within a generous limit.
QList<float> recordClick(TelloraUnderTest& tellora, SinkRecorder& recorder)
{
    if (!tellora.clickIcon(1))
        return {};
    waitFor([&recorder] { return soundHasEnded(recorder, 1.5); }, 60000);
    return recorder.stop();
}

} // namespace

void TestSpeaking::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
}

void TestSpeaking::leftClickSpeaksTheTime()
{
    TelloraUnderTest tellora;
    QVERIFY(writeSettings(tellora.settingsFile(), femaleTwelveHour(4)));
    QVERIFY(tellora.start());
    QVERIFY2(tellora.waitForIcon(), "the icon never docked in the tray");
    SinkRecorder recorder;
    QVERIFY(recorder.start());
    QVERIFY(waitForQuietMoment(recorder));
    const QTime clicked = QTime::currentTime();
    const QList<float> samples = recordClick(tellora, recorder);
    verifyAnnouncement(samples, femaleTwelveHourClips(clicked));
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
}

void TestSpeaking::intervalBoundaryAnnouncesOnce()
{
    ShiftedClock clock;
    if (!clock.available())
        QSKIP("libfaketime is not installed");
    // The program starts at 7:02:30 PM on its own clock and is then moved to just before 7:05.
    const QDateTime boundary(QDate::currentDate(), QTime(19, 5));
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(boundary.addSecs(-150))));
    TelloraUnderTest tellora;
    QVERIFY(writeSettings(tellora.settingsFile(), femaleTwelveHour(0)));
    QVERIFY(tellora.start(clock.environment()));
    QVERIFY2(tellora.waitForIcon(), "the icon never docked in the tray");
    SinkRecorder recorder;
    QVERIFY(recorder.start());
    const QDateTime recordingStarted = QDateTime::currentDateTime();
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(boundary.addSecs(-8))));
    // The boundary's announcement, then seconds of silence in which the ticks of the same minute
    // would have spoken again had it not been remembered.
    QVERIFY2(waitFor([&recorder] { return soundHasEnded(recorder, 5.0); }, 120000),
             "no announcement ended within the limit");
    const QList<float> samples = recorder.stop();
    verifyAnnouncement(samples, femaleTwelveHourClips(boundary.time()));
    const SoundSpan burst = soundBursts(samples, kRate).first();
    const QDateTime heard = recordingStarted.addMSecs(qint64(1000.0 * burst.first / kRate) + 1000 * clock.shift());
    QVERIFY2(heard >= boundary.addSecs(-1) && heard < boundary.addSecs(10),
             qPrintable(QStringLiteral("announced at %1 on the program's clock").arg(heard.toString())));
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
}

void TestSpeaking::muteSilencesTheIntervalButNotTheClick()
{
    ShiftedClock clock;
    if (!clock.available())
        QSKIP("libfaketime is not installed");
    const QDateTime boundary(QDate::currentDate(), QTime(19, 10));
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(boundary.addSecs(-150))));
    TelloraUnderTest tellora;
    QVERIFY(writeSettings(tellora.settingsFile(), femaleTwelveHour(0)));
    QVERIFY(tellora.start(clock.environment()));
    QVERIFY2(tellora.waitForIcon(), "the icon never docked in the tray");
    const QRect iconPlace = tellora.iconGeometry();
    QImage unmutedIcon;
    // The icon is painted a moment after it docks.
    QVERIFY(waitFor([&] {
        unmutedIcon = screenshot().copy(iconPlace);
        return !unmutedIcon.isNull() && unmutedIcon.pixelColor(iconPlace.width() / 2, iconPlace.height() / 2) != unmutedIcon.pixelColor(0, 0);
    }));

    QVERIFY(tellora.clickIcon(3));
    QVERIFY2(waitFor([&tellora] { return tellora.menuWindow() != 0; }), "the tray menu did not open");
    saveScreenshot(QStringLiteral("tray-menu.png"));
    // The menu holds the keyboard: m chooses "&Mute". A key that the menu missed leaves it open.
    const bool closed = waitFor(
        [&tellora] {
            runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("m")});
            return waitFor([&tellora] { return tellora.menuWindow() == 0; }, 5000);
        },
        60000);
    QVERIFY2(closed, "Mute was not chosen from the tray menu");
    QVERIFY2(waitFor([&] { return screenshot().copy(iconPlace) != unmutedIcon; }), "the icon did not change to the muted icon");

    SinkRecorder recorder;
    QVERIFY(recorder.start());
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(boundary.addSecs(-6))));
    // An announcement would have begun within a tick or two of the boundary.
    QVERIFY(waitFor([&clock, &boundary] { return clock.now() >= boundary.addSecs(8); }, 60000));
    QVERIFY2(soundSpan(recorder.peek()).isEmpty(), "an interval announcement was heard while muted");

    const QTime clicked = clock.now().time();
    const QList<float> samples = recordClick(tellora, recorder);
    verifyAnnouncement(samples, femaleTwelveHourClips(clicked));
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
}

QTEST_GUILESS_MAIN(TestSpeaking)
#include "TestSpeaking.moc"
