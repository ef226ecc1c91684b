#pragma once

#include <QDateTime>

// Source of "now" for the whole program. Every reading of the current date and time goes through
// the injected Clock, so tests can run days of ticks in milliseconds.
class Clock
{
public:
    virtual ~Clock() = default;
    // The current moment in local time, to the millisecond.
    virtual QDateTime now() const = 0;
};

// The system's wall clock.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
};
