#include "TickSource.h"

#include "TickRule.h"

#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

// How long the full rate lasts after the program was last busy.
constexpr qint64 kBusyLingerMs = 2000;
// A boundary is met a little late rather than early, so the tick sees the new minute.
constexpr qint64 kBoundaryMarginMs = 5;

itimerspec timerValue(qint64 firstMs, qint64 periodMs)
{
    itimerspec value{};
    value.it_value.tv_sec = firstMs / 1000;
    value.it_value.tv_nsec = (firstMs % 1000) * 1000000;
    value.it_interval.tv_sec = periodMs / 1000;
    value.it_interval.tv_nsec = (periodMs % 1000) * 1000000;
    return value;
}

} // namespace

TickSource::TickSource(const Clock& clock, std::function<void()> tick) : m_clock(clock), m_tick(std::move(tick))
{
    // CLOCK_BOOTTIME counts time spent suspended, so a sleep across a suspend ends on time.
    m_timerFd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFd >= 0) {
        m_timerNotifier = new QSocketNotifier(m_timerFd, QSocketNotifier::Read, this);
        m_timerNotifier->setEnabled(false);
        connect(m_timerNotifier, &QSocketNotifier::activated, this, &TickSource::onExpired);
    }
    watchClockChanges();
}

TickSource::~TickSource()
{
    delete m_timerNotifier;
    delete m_clockNotifier;
    if (m_timerFd >= 0)
        ::close(m_timerFd);
    if (m_clockFd >= 0)
        ::close(m_clockFd);
}

namespace {

// Arms a realtime timer far in the future that is cancelled whenever the clock is set: its only
// purpose is to say so.
bool armClockWatch(int fd)
{
    itimerspec far{};
    far.it_value.tv_sec = INT_MAX;
    return ::timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) == 0;
}

} // namespace

void TickSource::watchClockChanges()
{
    m_clockFd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_clockFd < 0)
        return;
    if (!armClockWatch(m_clockFd)) {
        ::close(m_clockFd);
        m_clockFd = -1;
        return;
    }
    m_clockNotifier = new QSocketNotifier(m_clockFd, QSocketNotifier::Read, this);
    connect(m_clockNotifier, &QSocketNotifier::activated, this, &TickSource::onClockSet);
}

void TickSource::arm(qint64 firstMs, qint64 periodMs)
{
    const itimerspec value = timerValue(std::max<qint64>(1, firstMs), periodMs);
    ::timerfd_settime(m_timerFd, 0, &value, nullptr);
}

void TickSource::start(int periodMs)
{
    if (m_active || m_timerFd < 0)
        return;
    m_periodMs = periodMs;
    m_active = true;
    m_idle = false;
    m_sinceBusy.start();
    m_timerNotifier->setEnabled(true);
    arm(m_periodMs, m_periodMs);
}

void TickSource::stop()
{
    if (!m_active)
        return;
    m_active = false;
    const itimerspec off{};
    ::timerfd_settime(m_timerFd, 0, &off, nullptr);
    m_timerNotifier->setEnabled(false);
}

void TickSource::nudge()
{
    if (!m_active)
        return;
    m_sinceBusy.restart();
    if (m_idle) {
        m_idle = false;
        arm(m_periodMs, m_periodMs);
    }
}

void TickSource::onExpired()
{
    std::uint64_t expirations = 0;
    if (::read(m_timerFd, &expirations, sizeof expirations) < 0 && errno == EAGAIN)
        return;
    if (!m_active)
        return;
    if (m_idle) {
        // Until this tick has run, assume it may open a window (an alarm's message).
        m_idle = false;
        arm(m_periodMs, m_periodMs);
    }
    m_tick();
}

void TickSource::settle()
{
    if (!m_active)
        return;
    if (busy && busy())
        m_sinceBusy.restart();
    if (m_idle || m_sinceBusy.elapsed() < kBusyLingerMs)
        return;
    const QDateTime now = m_clock.now();
    const QDateTime wake = nextChange ? nextChange(now) : TickRule::nextChange(now, {}, {});
    const qint64 delay = now.msecsTo(wake);
    // Something is due at once: stay at the full rate.
    if (delay <= 0)
        return;
    m_idle = true;
    arm(delay + kBoundaryMarginMs, 0);
}

void TickSource::onClockSet()
{
    std::uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t got = ::read(m_clockFd, &expirations, sizeof expirations);
    // The read reports the cancellation; arm the watch again to hear of the next change.
    armClockWatch(m_clockFd);
    nudge();
}
