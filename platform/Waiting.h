#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class QSocketNotifier;

// How the tick waits: one wait at a time, counted on a clock that goes on while the machine is
// suspended or the program is stopped, so a wait that ends meanwhile is delivered as soon as the
// program runs again; and a notice when the wall clock is set. Real in the program, simulated in
// tests, where it follows the fake clock.
class Waiting
{
public:
    virtual ~Waiting() = default;

    // Milliseconds on that clock: it counts time suspended and is never set.
    virtual qint64 sinceBootMs() const = 0;
    // Whether waits can be made at all.
    virtual bool available() const = 0;
    // Wakes firstMs from now, then every periodMs (never again when 0); replaces the wait before.
    // Wakes that fall due while the program cannot run come as one.
    virtual void wakeIn(qint64 firstMs, qint64 periodMs) = 0;
    virtual void cancel() = 0;

    // Run on each wake.
    std::function<void()> woken;
    // Run when the wall clock is set (the wait itself goes on).
    std::function<void()> clockSet;
};

// The system's: a timerfd on CLOCK_BOOTTIME, and a realtime timerfd cancelled whenever the clock is
// set. Made once the application exists, as its notifiers need the event loop.
class SystemWaiting final : public Waiting
{
public:
    SystemWaiting();
    ~SystemWaiting() override;
    SystemWaiting(const SystemWaiting&) = delete;
    SystemWaiting& operator=(const SystemWaiting&) = delete;

    qint64 sinceBootMs() const override;
    bool available() const override { return m_timerFd >= 0; }
    void wakeIn(qint64 firstMs, qint64 periodMs) override;
    void cancel() override;

private:
    void onExpired();
    void onClockSet();
    void watchClockChanges();

    int m_timerFd = -1;
    int m_clockFd = -1;
    std::unique_ptr<QSocketNotifier> m_timerNotifier;
    std::unique_ptr<QSocketNotifier> m_clockNotifier;
};
