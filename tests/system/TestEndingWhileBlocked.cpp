#include "system/SoundMatch.h"
#include "system/AlarmFile.h"
#include "system/SystemHarness.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <csignal>
#include <numbers>

// SIGTERM, as a desktop's logout sends it, ends the program promptly with status 0 in the states
// that block it: while an alarm's long sound plays (the sound stops, and nothing more of the alarm
// runs: not its program, nor the next alarm of its minute), and while the start-up error box
// waits for the user.
class TestEndingWhileBlocked : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void duringLongAlarmSound();
    void duringAlarmSoundBeforeItsProgram();
    void duringStartupErrorBox();
};

namespace {

constexpr int kRate = SinkRecorder::kRate;
// What the tests allow; the program takes a small part of it (printed with each run).
constexpr int kEndLimitMs = 5000;

// A 16-bit mono wave of a steady tone, written in pieces so a long one needs no big buffer.
bool writeLongTone(const QString& path, int rate, int seconds, double frequency)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 dataBytes = quint32(rate) * quint32(seconds) * 2;
    QByteArray header("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 24);
    const auto append32 = [&header](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    append32(quint32(rate));
    append32(quint32(rate) * 2);
    header.append("\x02\0\x10\0data", 8);
    append32(dataBytes);
    qToLittleEndian(quint32(header.size() - 8) + dataBytes, header.data() + 4);
    if (file.write(header) != header.size())
        return false;
    QByteArray second(rate * 2, Qt::Uninitialized);
    for (int i = 0; i < rate; ++i)
        qToLittleEndian<qint16>(
            qint16(std::lround(12000 * std::sin(2 * std::numbers::pi * frequency * i / rate))),
            second.data() + 2 * i);
    for (int s = 0; s < seconds; ++s)
        if (file.write(second) != second.size())
            return false;
    return true;
}

// Sends SIGTERM and returns how long the program took to end, or -1 when it did not end within
// the limit.
qint64 terminateAndTime(TelloraUnderTest& tellora)
{
    QElapsedTimer timer;
    timer.start();
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    if (!tellora.waitForExit(kEndLimitMs))
        return -1;
    return timer.elapsed();
}

} // namespace

void TestEndingWhileBlocked::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
}

void TestEndingWhileBlocked::duringLongAlarmSound()
{
    ShiftedClock clock;
    if (!clock.available())
        QSKIP("libfaketime is not installed");
    QTemporaryDir files;
    // Ten minutes of tone: only an end request stops it in time.
    const QString soundFile = files.filePath(QStringLiteral("siren.wav"));
    QVERIFY(writeLongTone(soundFile, 22050, 600, 660));

    const QDateTime alarm(QDate::currentDate(), QTime(9, 40));
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(alarm.addSecs(-180))));
    TelloraUnderTest tellora;
    QVERIFY(writeSettings(tellora.settingsFile(), {{QStringLiteral("Interval"), QStringLiteral("4")}}));
    // A first start creates the alarm file; the alarm goes in while the program is off.
    QVERIFY(tellora.start(clock.environment()));
    QVERIFY(tellora.waitForIcon());
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
    AlarmRow siren;
    siren.description = QStringLiteral("Long");
    siren.sound = soundFile;
    siren.frequency = 2;
    siren.moment = alarm;
    siren.other = QStringLiteral("1,1,1,1,1,1,1,");
    QVERIFY(addAlarmRow(tellora.databaseFile(), siren));

    QVERIFY(tellora.start(clock.environment()));
    QVERIFY(tellora.waitForIcon());
    SinkRecorder recorder;
    QVERIFY(recorder.start());
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(alarm.addSecs(-3))));

    // The time is spoken (a few seconds), then the tone: wait until sound has lasted well past
    // any announcement.
    QVERIFY2(waitFor([&recorder] { return soundSpan(recorder.peek()).seconds(kRate) > 9.0; }, 120000),
             "the alarm's sound did not play");
    const qsizetype recordedAtEnd = recorder.peek().size();
    const qint64 tookMs = terminateAndTime(tellora);
    QVERIFY2(tookMs >= 0, "SIGTERM did not end the program while the alarm's sound played");
    qInfo("ended %lld ms after SIGTERM, during the alarm's sound", tookMs);
    QCOMPARE(tellora.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tellora.process().exitCode(), 0);
    QVERIFY(tellora.waitForNoIcon());

    // The sound stopped with the program: nothing is heard a moment after the request.
    QVERIFY(waitFor([&] { return recorder.peek().size() > recordedAtEnd + 3 * kRate; }));
    const QList<float> recording = recorder.stop();
    const SoundSpan after = soundSpan(recording, recordedAtEnd + qsizetype(tookMs + 1000) * kRate / 1000);
    QVERIFY2(after.isEmpty(), "the alarm's sound went on after the program ended");
}

void TestEndingWhileBlocked::duringAlarmSoundBeforeItsProgram()
{
    ShiftedClock clock;
    if (!clock.available())
        QSKIP("libfaketime is not installed");
    QTemporaryDir files;
    const QString soundFile = files.filePath(QStringLiteral("minute.wav"));
    QVERIFY(writeLongTone(soundFile, 22050, 60, 440));
    // The alarm's program, and that of a second alarm of the same minute, would leave a mark.
    const QString marks = files.filePath(QStringLiteral("ran.txt"));
    const QString script = files.filePath(QStringLiteral("ran.sh"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(marks).toUtf8());
        file.close();
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }

    const QDateTime alarm(QDate::currentDate(), QTime(9, 50));
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(alarm.addSecs(-180))));
    TelloraUnderTest tellora;
    QVERIFY(writeSettings(tellora.settingsFile(), {{QStringLiteral("Interval"), QStringLiteral("4")}}));
    QVERIFY(tellora.start(clock.environment()));
    QVERIFY(tellora.waitForIcon());
    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
    AlarmRow minute;
    minute.description = QStringLiteral("Minute");
    minute.sound = soundFile;
    minute.program = QStringLiteral("\"%1\" Minute").arg(script);
    minute.moment = alarm;
    QVERIFY(addAlarmRow(tellora.databaseFile(), minute));
    AlarmRow next;
    next.description = QStringLiteral("Next");
    next.program = QStringLiteral("\"%1\" Next").arg(script);
    next.moment = alarm;
    QVERIFY(addAlarmRow(tellora.databaseFile(), next));

    QVERIFY(tellora.start(clock.environment()));
    QVERIFY(tellora.waitForIcon());
    SinkRecorder recorder;
    QVERIFY(recorder.start());
    QVERIFY(clock.setShift(ShiftedClock::shiftTo(alarm.addSecs(-3))));
    QVERIFY2(waitFor([&recorder] { return soundSpan(recorder.peek()).seconds(kRate) > 9.0; }, 120000),
             "the alarm's sound did not play");
    const qsizetype recordedAtEnd = recorder.peek().size();
    const qint64 tookMs = terminateAndTime(tellora);
    QVERIFY2(tookMs >= 0, "SIGTERM did not end the program while the alarm's sound played");
    QCOMPARE(tellora.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tellora.process().exitCode(), 0);
    QVERIFY(tellora.waitForNoIcon());
    // A program started on the way out would have written by the time three more seconds of the
    // sink have been recorded.
    QVERIFY(waitFor([&] { return recorder.peek().size() > recordedAtEnd + 3 * kRate; }));
    recorder.stop();
    QVERIFY2(!QFile::exists(marks), "an alarm's program ran after SIGTERM");
}

void TestEndingWhileBlocked::duringStartupErrorBox()
{
    TelloraUnderTest tellora;
    QVERIFY(QDir().mkpath(QFileInfo(tellora.databaseFile()).absolutePath()));
    QFile file(tellora.databaseFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a database at all");
    file.close();
    QVERIFY(tellora.start());
    QVERIFY2(waitFor([] { return windowByTitle(QStringLiteral("Tellora")) != 0; }, 60000),
             "the start-up error box did not appear");

    const qint64 tookMs = terminateAndTime(tellora);
    QVERIFY2(tookMs >= 0, "SIGTERM did not end the program while the start-up error box was open");
    qInfo("ended %lld ms after SIGTERM, with the start-up error box open", tookMs);
    QCOMPARE(tellora.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(tellora.process().exitCode(), 0);
    QCOMPARE(tellora.iconWindow(), 0ull);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("not a database at all"));
}

QTEST_GUILESS_MAIN(TestEndingWhileBlocked)
#include "TestEndingWhileBlocked.moc"
