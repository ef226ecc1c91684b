#pragma once

#include "platform/Clock.h"
#include "platform/Waiting.h"

#include <QDateTime>
#include <QObject>

#include <functional>

// The half-second timer of the hidden main form, made light for an idle desktop. While nothing else
// happens a tick repeats the decision of the tick before it until the moment nextChange names (see
// TickRule::nextChange), so the source ticks every period while the program is busy (a window or
// menu is open, or was a moment ago, or the user just clicked the icon) or something is due at
// once, and otherwise sleeps to that moment. The waiting counts time across suspend, so the first
// tick after a resume comes at once, and it wakes when the clock is set.
class TickSource final : public QObject
{
    Q_OBJECT
public:
    // tick runs for every expiry; it may run a nested event loop. The waiting is this source's alone
    // while it lives.
    TickSource(const Clock& clock, Waiting& waiting, std::function<void()> tick);
    ~TickSource() override;

    void start(int periodMs);
    void stop();
    bool isActive() const { return m_active; }

    // Something may have changed what the next tick does: tick at the full rate for a while.
    void nudge();
    // Called after each tick has run: sleeps to the next boundary when the program is idle.
    void settle();

    // The first moment after now at which a tick can decide differently; now itself when a tick
    // must come at once. Without it, the next minute boundary.
    std::function<QDateTime(const QDateTime& now)> nextChange;
    // Whether a window of the program (other than the hidden main form) is visible.
    std::function<bool()> busy;

private:
    void fullRate();
    void onExpired();

    const Clock& m_clock;
    Waiting& m_waiting;
    std::function<void()> m_tick;
    int m_periodMs = 500;
    bool m_active = false;
    bool m_idle = false;
    qint64 m_busyAtMs = 0; // when the program was last busy, on the waiting's clock
};
