#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <optional>

class QSocketNotifier;

// The half-second timer of the hidden main form, made light for an idle desktop. Everything a tick
// does depends only on the minute of the time (and, for a hand-edited quiet period, on its start
// and end), so while nothing else happens a tick within a minute repeats the one at its start.
// The source therefore ticks every period while the program is busy (a window or menu is open, or
// was a moment ago, or the user just clicked the icon) and otherwise sleeps to the next moment that
// can change a tick's outcome. It counts time across suspend and wakes when the clock is set.
class TickSource final : public QObject
{
    Q_OBJECT
public:
    // tick runs for every expiry; it may run a nested event loop.
    TickSource(const Clock& clock, std::function<void()> tick);
    ~TickSource() override;

    void start(int periodMs);
    void stop();
    bool isActive() const { return m_active; }

    // Something may have changed what the next tick does: tick at the full rate for a while.
    void nudge();
    // Called after each tick has run: sleeps to the next boundary when the program is idle.
    void settle();

    // Extra moments of the day at which a tick's outcome may change (the quiet period's ends).
    std::function<QList<QTime>()> boundaries;
    // Whether a window of the program (other than the hidden main form) is visible.
    std::function<bool()> busy;

    // Milliseconds from now to the next minute, or to the next of the extra times of day when that
    // comes sooner; never less than 1.
    static qint64 idleDelayMs(const QDateTime& now, const QList<QTime>& boundaries);

private:
    void arm(qint64 firstMs, qint64 periodMs);
    void onExpired();
    void onClockSet();
    void watchClockChanges();

    const Clock& m_clock;
    std::function<void()> m_tick;
    int m_periodMs = 500;
    bool m_active = false;
    bool m_idle = false;
    int m_timerFd = -1;
    int m_clockFd = -1;
    QSocketNotifier* m_timerNotifier = nullptr;
    QSocketNotifier* m_clockNotifier = nullptr;
    QElapsedTimer m_sinceBusy;
};
