#pragma once

#include "platform/Clock.h"

#include <QDateTime>

// A clock that only moves when told. It starts at 2000-01-01 00:00 local time.
class FakeClock final : public Clock
{
public:
    FakeClock() = default;
    explicit FakeClock(const QDateTime& start) : m_now(start) {}

    QDateTime now() const override { return m_now; }

    // Sets the current moment (taken as given: local time unless the value says otherwise).
    void set(const QDateTime& moment) { m_now = moment; }
    // Moves the clock on by ms milliseconds of real time (not wall-clock time across DST changes).
    void advance(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now{QDate(2000, 1, 1), QTime(0, 0)};
};
