#pragma once

#include "system/SoundMatch.h"
#include "system/SystemHarness.h"

#include <QStringList>
#include <QTest>
#include <QTime>

#include <cmath>
#include <utility>

// What the system tests expect to hear: the settings they start the program with, the clips
// those settings say, and how a recording is checked against them.

// Female voice, 12-hour, Ting chime, "the time is", AM/PM; interval index as given.
inline QList<std::pair<QString, QString>> femaleTwelveHour(int intervalIndex)
{
    return {{QStringLiteral("Female Voice"), QStringLiteral("True")},
            {QStringLiteral("Chime"), QStringLiteral("1")},
            {QStringLiteral("Chime Type"), QStringLiteral("2")},
            {QStringLiteral("The Time Is"), QStringLiteral("1")},
            {QStringLiteral("AM/PM/Hours"), QStringLiteral("1")},
            {QStringLiteral("12/24 Hours"), QStringLiteral("12")},
            {QStringLiteral("Interval"), QString::number(intervalIndex)}};
}

// The clips those settings say at time t: (Ting) the time is <hour> <minutes> A M / P M.
inline QList<int> femaleTwelveHourClips(QTime t)
{
    constexpr int b = 100;
    QList<int> clips{303, b + 91};
    const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    clips.append(b + h);
    const int m = t.minute();
    if (m >= 20) {
        clips.append(b + 10 * (m / 10));
        if (m % 10 != 0)
            clips.append(b + m % 10);
    } else if (m >= 1) {
        if (m <= 9)
            clips.append(b);
        clips.append(b + m);
    } else {
        clips.append(b + 92);
    }
    clips.append(t.hour() < 12 ? b + 93 : b + 94);
    return clips;
}

inline QString clipList(const QList<int>& clips)
{
    QStringList names;
    for (int n : clips)
        names.append(QString::number(n));
    return names.join(QLatin1Char(' '));
}

// Whether the recording so far holds sound followed by at least quietSeconds of silence.
inline bool soundHasEnded(const SinkRecorder& recorder, double quietSeconds)
{
    const QList<float> samples = recorder.peek();
    const SoundSpan span = soundSpan(samples);
    return !span.isEmpty() && double(samples.size() - 1 - span.last) / SinkRecorder::kRate >= quietSeconds;
}

// Whether the last quietSeconds of the recording so far are silent.
inline bool endsInSilence(const SinkRecorder& recorder, double quietSeconds)
{
    const QList<float> samples = recorder.peek();
    const auto window = qsizetype(quietSeconds * SinkRecorder::kRate);
    return samples.size() >= window && soundSpan(samples, samples.size() - window).isEmpty();
}

// Compares the one announcement in samples with the clips; the failure message names both.
inline void verifyAnnouncement(const QList<float>& samples, const QList<int>& clips)
{
    const QList<SoundSpan> bursts = soundBursts(samples, SinkRecorder::kRate);
    QVERIFY2(bursts.size() == 1, qPrintable(QStringLiteral("%1 announcements heard").arg(bursts.size())));
    QList<MonoSound> sounds;
    for (int n : clips) {
        const std::optional<MonoSound> clip = committedClip(n);
        QVERIFY2(clip, qPrintable(QStringLiteral("clip %1 cannot be read").arg(n)));
        sounds.append(*clip);
    }
    const SoundMatch match = matchClips(samples, SinkRecorder::kRate, bursts.first(), sounds);
    const QString what = QStringLiteral("clips %1: %2").arg(clipList(clips), match.describe());
    QVERIFY2(std::abs(match.recordedSeconds - match.expectedSeconds) <= 0.08, qPrintable(what));
    QVERIFY2(match.correlation > 0.9, qPrintable(what));
    qInfo("%s", qPrintable(what));
}

// Waits for a moment to ask for an announcement on the real clock with interval 60: the whole
// announcement stays in one minute (hour and minutes are read while it plays), away from the
// hourly announcement, and the sink is quiet.
inline bool waitForQuietMoment(SinkRecorder& recorder)
{
    const bool quiet = waitFor(
        [&recorder] {
            const QTime now = QTime::currentTime();
            return now.second() <= 45 && now.minute() != 0 && endsInSilence(recorder, 1.0);
        },
        150000);
    // An interval announcement heard while waiting is not the one the caller is about to ask for.
    recorder.forgetSoFar();
    return quiet;
}
