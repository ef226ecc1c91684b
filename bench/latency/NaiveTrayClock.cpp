// The reference for announcement latency: the plainest talking tray clock one would write with Qt.
// A 500 ms timer looks at the wall clock; in the first tick of every fifth minute it plays a short
// tone (synchronously, through PulseAudio). Nothing aligns the timer to the clock.
#include <QApplication>
#include <QDateTime>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <pulse/simple.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

void playTone()
{
    constexpr int kRate = 44100;
    pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 1};
    pa_simple* stream = pa_simple_new(nullptr, "naive-tray-clock", PA_STREAM_PLAYBACK, nullptr, "tone", &format,
                                      nullptr, nullptr, nullptr);
    if (!stream)
        return;
    std::vector<short> samples(kRate / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(12000.0 * std::sin(2.0 * std::numbers::pi * 660.0 * double(i) / kRate));
    pa_simple_write(stream, samples.data(), samples.size() * sizeof(short), nullptr);
    pa_simple_drain(stream, nullptr);
    pa_simple_free(stream);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPixmap picture(22, 22);
    picture.fill(Qt::darkCyan);
    QSystemTrayIcon icon{QIcon(picture)};
    icon.show();
    int spokenMinute = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const QTime now = QTime::currentTime();
        const int minuteOfDay = now.hour() * 60 + now.minute();
        if (now.minute() % 5 == 0 && minuteOfDay != spokenMinute) {
            spokenMinute = minuteOfDay;
            playTone();
        }
    });
    timer.start(500);
    return app.exec();
}
