#include "Waiting.h"

#include <QSocketNotifier>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

itimerspec timerValue(qint64 firstMs, qint64 periodMs)
{
    itimerspec value{};
    value.it_value.tv_sec = firstMs / 1000;
    value.it_value.tv_nsec = (firstMs % 1000) * 1000000;
    value.it_interval.tv_sec = periodMs / 1000;
    value.it_interval.tv_nsec = (periodMs % 1000) * 1000000;
    return value;
}

// Arms a realtime timer far in the future that is cancelled whenever the clock is set: its only
// purpose is to say so.
bool armClockWatch(int fd)
{
    itimerspec far{};
    far.it_value.tv_sec = INT_MAX;
    return ::timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) == 0;
}

} // namespace

SystemWaiting::SystemWaiting()
{
    // CLOCK_BOOTTIME counts time spent suspended, so a wait across a suspend ends on time.
    m_timerFd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFd >= 0) {
        m_timerNotifier = std::make_unique<QSocketNotifier>(m_timerFd, QSocketNotifier::Read);
        m_timerNotifier->setEnabled(false);
        QObject::connect(m_timerNotifier.get(), &QSocketNotifier::activated, m_timerNotifier.get(),
                         [this] { onExpired(); });
    }
    watchClockChanges();
}

SystemWaiting::~SystemWaiting()
{
    m_timerNotifier.reset();
    m_clockNotifier.reset();
    if (m_timerFd >= 0)
        ::close(m_timerFd);
    if (m_clockFd >= 0)
        ::close(m_clockFd);
}

void SystemWaiting::watchClockChanges()
{
    m_clockFd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_clockFd < 0)
        return;
    if (!armClockWatch(m_clockFd)) {
        ::close(m_clockFd);
        m_clockFd = -1;
        return;
    }
    m_clockNotifier = std::make_unique<QSocketNotifier>(m_clockFd, QSocketNotifier::Read);
    QObject::connect(m_clockNotifier.get(), &QSocketNotifier::activated, m_clockNotifier.get(),
                     [this] { onClockSet(); });
}

qint64 SystemWaiting::sinceBootMs() const
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SystemWaiting::wakeIn(qint64 firstMs, qint64 periodMs)
{
    if (m_timerFd < 0)
        return;
    // A zero value would disarm the timer: the earliest wake is a millisecond away.
    const itimerspec value = timerValue(std::max<qint64>(1, firstMs), periodMs);
    ::timerfd_settime(m_timerFd, 0, &value, nullptr);
    m_timerNotifier->setEnabled(true);
}

void SystemWaiting::cancel()
{
    if (m_timerFd < 0)
        return;
    const itimerspec off{};
    ::timerfd_settime(m_timerFd, 0, &off, nullptr);
    m_timerNotifier->setEnabled(false);
}

void SystemWaiting::onExpired()
{
    std::uint64_t expirations = 0;
    // Several expirations since the last read (a suspend, a stopped process) are one wake.
    if (::read(m_timerFd, &expirations, sizeof expirations) < 0 && errno == EAGAIN)
        return;
    if (woken)
        woken();
}

void SystemWaiting::onClockSet()
{
    std::uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t got = ::read(m_clockFd, &expirations, sizeof expirations);
    // The read reports the cancellation; arm the watch again to hear of the next change.
    armClockWatch(m_clockFd);
    if (clockSet)
        clockSet();
}
