#include "system/SoundMatch.h"
#include "system/AlarmFile.h"
#include "system/SystemHarness.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <csignal>
#include <numbers>

// An alarm in the alarm file fires in the running program as the user meets it: the time is
// spoken, the alarm's sound is heard, its message box waits on screen, and its program runs once
// the box is closed; a daily alarm then moves on to tomorrow.
class TestAlarmFires : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void dailyAlarmFiresAndMovesToTomorrow();
};

namespace {

constexpr int kRate = SinkRecorder::kRate;

// A 22.05 kHz 16-bit mono wave of a steady 880 Hz tone, the alarm's sound.
MonoSound alarmTone()
{
    MonoSound tone;
    tone.rate = 22050;
    for (int i = 0; i < tone.rate * 6 / 10; ++i)
        tone.samples.append(float(0.4 * std::sin(2 * std::numbers::pi * 880.0 * i / tone.rate)));
    return tone;
}

bool writeWave(const QString& path, const MonoSound& sound)
{
    QByteArray data;
    for (float s : sound.samples) {
        char bytes[2];
        qToLittleEndian<qint16>(qint16(std::lround(s * 32767.0f)), bytes);
        data.append(bytes, 2);
    }
    QByteArray header("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 24);
    auto append32 = [&header](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    auto append16 = [&header](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    append32(quint32(sound.rate));
    append32(quint32(sound.rate * 2));
    append16(2);
    append16(16);
    header.append("data", 4);
    append32(quint32(data.size()));
    qToLittleEndian(quint32(header.size() - 8 + data.size()), header.data() + 4);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header + data) == header.size() + data.size();
}

} // namespace

void TestAlarmFires::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
}

void TestAlarmFires::dailyAlarmFiresAndMovesToTomorrow()
{
    ShiftedClock clock;
    if (!clock.available())
        QSKIP("libfaketime is not installed");
    QTemporaryDir files;
    const QString soundFile = files.filePath(QStringLiteral("kettle.wav"));
    const MonoSound tone = alarmTone();
    QVERIFY(writeWave(soundFile, tone));
    const QString script = files.filePath(QStringLiteral("pour.sh"));
    const QString ran = files.filePath(QStringLiteral("ran.txt"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(ran).toUtf8());
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    // The program's clock: 7:17 PM, later moved to just before the alarm at 7:20 PM.
    const QDateTime alarm(QDate::currentDate(), QTime(19, 20));
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(alarm.addSecs(-180))));
    TelloraUnderTest tellora;
    // Hourly announcements only, so the time spoken comes from the alarm.
    QVERIFY(writeSettings(tellora.settingsFile(), {{QStringLiteral("Female Voice"), QStringLiteral("True")},
                                                   {QStringLiteral("Chime"), QStringLiteral("1")},
                                                   {QStringLiteral("Chime Type"), QStringLiteral("2")},
                                                   {QStringLiteral("Interval"), QStringLiteral("4")}}));
    // A first start creates the alarm file; the alarm is then added to it while the program is off.
    QVERIFY(tellora.start(clock.environment()));
    QVERIFY(tellora.waitForIcon());
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
    QVERIFY(onAlarmFile(
                tellora.databaseFile(),
                QStringLiteral("INSERT INTO Alarms (Description, Message, Sound, Program, Frequency, Date, "
                               "Time, Other) VALUES (?, ?, ?, ?, 2, ?, ?, '1,1,1,1,1,1,1,') RETURNING ID"),
                {QStringLiteral("Tea"), QStringLiteral("The tea is ready."), soundFile,
                 QStringLiteral("\"%1\" poured").arg(script), alarm.date().toString(Qt::ISODate),
                 alarm.time().toString(QStringLiteral("HH:mm:ss"))})
                .value_or(QVariant())
                .isValid());

    QVERIFY(tellora.start(clock.environment()));
    QVERIFY(tellora.waitForIcon());
    SinkRecorder recorder;
    QVERIFY(recorder.start());
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(alarm.addSecs(-6))));

    qulonglong box = 0;
    QVERIFY2(waitFor([&box] { return (box = windowByTitle(QStringLiteral("Tea Alarm"))) != 0; }, 90000),
             "the alarm's message box did not appear");
    // By the time the box shows, the time has been spoken and the sound has been played in full.
    const QList<float> beforeBox = recorder.peek();
    QList<MonoSound> heard;
    for (int n : {303, 191, 107, 120, 194})
        heard.append(*committedClip(n));
    heard.append(tone);
    const SoundMatch match = matchClips(beforeBox, kRate, soundSpan(beforeBox), heard);
    QVERIFY2(std::abs(match.recordedSeconds - match.expectedSeconds) <= 0.15 && match.correlation > 0.9,
             qPrintable(QStringLiteral("(Ting) the time is seven twenty P M, then the alarm's sound: ") +
                        match.describe()));
    qInfo("heard before the box: %s", qPrintable(match.describe()));
    QVERIFY2(!QFile::exists(ran), "the program ran before the message box was closed");
    saveScreenshot(QStringLiteral("alarm-message.png"));

    // The box waits for the user; ticks go on meanwhile, and the alarm is not carried out again.
    const QDateTime shown = clock.now();
    QVERIFY(waitFor([&] { return clock.now() >= shown.addSecs(3); }));
    QCOMPARE(soundBursts(recorder.peek(), kRate).size(), soundBursts(beforeBox, kRate).size());
    QVERIFY(!QFile::exists(ran));

    const bool closed = waitFor(
        [box] {
            runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(box)});
            runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
            return waitFor([] { return windowByTitle(QStringLiteral("Tea Alarm")) == 0; }, 3000);
        },
        60000);
    QVERIFY2(closed, "Return did not close the alarm's message box");
    QVERIFY2(waitFor([&ran] { return QFile::exists(ran); }), "the alarm's program did not run");
    QVERIFY(waitFor([&ran] {
        QFile file(ran);
        return file.open(QIODevice::ReadOnly) && file.readAll() == "poured\n";
    }));

    const QString tomorrow = alarm.date().addDays(1).toString(Qt::ISODate);
    QVERIFY2(waitFor([&] {
                 return onAlarmFile(tellora.databaseFile(), QStringLiteral("SELECT Date FROM Alarms"))
                            .value_or(QVariant())
                            .toString() == tomorrow;
             }),
             "the daily alarm did not move on to tomorrow");
    QCOMPARE(onAlarmFile(tellora.databaseFile(), QStringLiteral("SELECT Time FROM Alarms"))
                 .value_or(QVariant())
                 .toString(),
             QStringLiteral("19:20:00"));
    QVERIFY(tellora.iconWindow() != 0);
    recorder.stop();
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
    QCOMPARE(tellora.process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestAlarmFires)
#include "TestAlarmFires.moc"
