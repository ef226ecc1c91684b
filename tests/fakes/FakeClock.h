#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QList>

#include <algorithm>
#include <optional>

// A clock that only moves when told. It starts at 2000-01-01 00:00 local time. Beside the wall
// clock it keeps a boot-time clock that moves with advance() and stall() but not with set(), for the
// simulated waiting (FakeWaiting), which it tells of every move.
class FakeClock final : public Clock
{
public:
    // What follows this clock: told of each wait that falls due as the clock moves, and of each set.
    class Follower
    {
    public:
        virtual ~Follower() = default;
        // When the follower's next wait falls due, on the boot-time clock.
        virtual std::optional<qint64> dueMs() const = 0;
        // The clock has reached that moment (or has passed it, for a wait delivered late).
        virtual void fallDue() = 0;
        virtual void clockWasSet() = 0;
    };

    FakeClock() = default;
    explicit FakeClock(const QDateTime& start) : m_now(start) {}

    QDateTime now() const override { return m_now; }
    qint64 sinceBootMs() const { return m_bootMs; }

    // Sets the wall clock (taken as given: local time unless the value says otherwise), as a user or
    // the time service would: the boot-time clock does not move, and the waiting hears of the change.
    void set(const QDateTime& moment)
    {
        m_now = moment;
        for (Follower* follower : QList<Follower*>(m_followers))
            follower->clockWasSet();
    }

    // Moves the clock on by ms milliseconds of real time (not wall-clock time across DST changes)
    // while the program waits in its event loop: each wait that falls due meanwhile is delivered at
    // its moment, in order, and first those that came due while the program could not run (stall).
    void advance(qint64 ms)
    {
        const qint64 until = m_bootMs + ms;
        while (Follower* next = firstDue(until)) {
            moveOn(std::max<qint64>(0, *next->dueMs() - m_bootMs));
            next->fallDue();
        }
        moveOn(std::max<qint64>(0, until - m_bootMs));
    }

    // Moves the clock on by ms while the program cannot run: the machine is suspended, the process is
    // stopped, or it is blocked in a call (a clip playing). No wait is delivered meanwhile; those that
    // fell due come late, at the next advance() (advance(0): as soon as the program runs again).
    void stall(qint64 ms) { moveOn(ms); }

    void follow(Follower* follower) { m_followers.append(follower); }
    void unfollow(Follower* follower) { m_followers.removeAll(follower); }

private:
    void moveOn(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        m_bootMs += ms;
    }

    // The follower whose wait falls due first, by the boot-time moment until; none when no wait does.
    Follower* firstDue(qint64 until) const
    {
        Follower* first = nullptr;
        for (Follower* follower : m_followers) {
            const std::optional<qint64> due = follower->dueMs();
            if (due && *due <= until && (!first || *due < *first->dueMs()))
                first = follower;
        }
        return first;
    }

    QDateTime m_now{QDate(2000, 1, 1), QTime(0, 0)};
    // Any start will do: only differences are read.
    qint64 m_bootMs = 1000000;
    QList<Follower*> m_followers;
};
