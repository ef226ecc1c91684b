#include "TickSource.h"

#include "TickRule.h"

namespace {

// How long the full rate lasts after the program was last busy.
constexpr qint64 kBusyLingerMs = 2000;
// A boundary is met a little late rather than early, so the tick sees the new minute.
constexpr qint64 kBoundaryMarginMs = 5;

} // namespace

TickSource::TickSource(const Clock& clock, Waiting& waiting, std::function<void()> tick)
    : m_clock(clock), m_waiting(waiting), m_tick(std::move(tick))
{
    m_waiting.woken = [this] { onExpired(); };
    // A clock set may move the next boundary anywhere: tick at once and decide again.
    m_waiting.clockSet = [this] { nudge(); };
}

TickSource::~TickSource()
{
    m_waiting.cancel();
    m_waiting.woken = nullptr;
    m_waiting.clockSet = nullptr;
}

void TickSource::fullRate()
{
    m_idle = false;
    m_waiting.wakeIn(m_periodMs, m_periodMs);
}

void TickSource::start(int periodMs)
{
    if (m_active || !m_waiting.available())
        return;
    m_periodMs = periodMs;
    m_active = true;
    m_busyAtMs = m_waiting.sinceBootMs();
    fullRate();
}

void TickSource::stop()
{
    if (!m_active)
        return;
    m_active = false;
    m_waiting.cancel();
}

void TickSource::nudge()
{
    if (!m_active)
        return;
    m_busyAtMs = m_waiting.sinceBootMs();
    if (m_idle)
        fullRate();
}

void TickSource::onExpired()
{
    if (!m_active)
        return;
    // Until this tick has run, assume it may open a window (an alarm's message).
    if (m_idle)
        fullRate();
    m_tick();
}

void TickSource::settle()
{
    if (!m_active)
        return;
    if (busy && busy())
        m_busyAtMs = m_waiting.sinceBootMs();
    // Already asleep only when a tick inside this one (in an alarm's message loop) chose the sleep:
    // what this tick did since may have changed the next moment, so it is decided again.
    qint64 delay = 0;
    if (m_waiting.sinceBootMs() - m_busyAtMs >= kBusyLingerMs) {
        const QDateTime now = m_clock.now();
        delay = now.msecsTo(nextChange ? nextChange(now) : TickRule::nextChange(now, {}, {}));
    }
    // Busy a moment ago, or something is due at once: the full rate.
    if (delay <= 0) {
        if (m_idle)
            fullRate();
        return;
    }
    m_idle = true;
    m_waiting.wakeIn(delay + kBoundaryMarginMs, 0);
}
