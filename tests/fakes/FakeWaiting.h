#pragma once

#include "FakeClock.h"
#include "platform/Waiting.h"

#include <QCoreApplication>

#include <optional>

// The waiting in simulated time: its clock is the fake clock's boot-time clock, and its waits fall
// due as the fake clock moves (FakeClock::advance). After each wake, and after each clock set, the
// events the program posted meanwhile run, as the event loop would before anything else comes.
class FakeWaiting final : public Waiting, private FakeClock::Follower
{
public:
    explicit FakeWaiting(FakeClock& clock) : m_clock(clock) { m_clock.follow(this); }
    ~FakeWaiting() override { m_clock.unfollow(this); }
    FakeWaiting(const FakeWaiting&) = delete;
    FakeWaiting& operator=(const FakeWaiting&) = delete;

    qint64 sinceBootMs() const override { return m_clock.sinceBootMs(); }
    bool available() const override { return true; }
    void wakeIn(qint64 firstMs, qint64 periodMs) override
    {
        m_due = m_clock.sinceBootMs() + std::max<qint64>(1, firstMs);
        m_periodMs = periodMs;
    }
    void cancel() override { m_due.reset(); }

    // How far ahead the next wake is; none while nothing waits.
    std::optional<qint64> wakeInMs() const
    {
        if (!m_due)
            return std::nullopt;
        return *m_due - m_clock.sinceBootMs();
    }
    // Wakes delivered so far.
    int wakes() const { return m_wakes; }

private:
    std::optional<qint64> dueMs() const override { return m_due; }

    void fallDue() override
    {
        // A repeating wait that fell due several times while the program could not run wakes once,
        // and goes on in step with its first moment.
        if (m_periodMs > 0) {
            const qint64 late = m_clock.sinceBootMs() - *m_due;
            *m_due += (late / m_periodMs + 1) * m_periodMs;
        } else {
            m_due.reset();
        }
        ++m_wakes;
        if (woken)
            woken();
        QCoreApplication::sendPostedEvents();
    }

    void clockWasSet() override
    {
        if (clockSet)
            clockSet();
        QCoreApplication::sendPostedEvents();
    }

    FakeClock& m_clock;
    std::optional<qint64> m_due;
    qint64 m_periodMs = 0;
    int m_wakes = 0;
};
