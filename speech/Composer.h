#pragma once

#include "ClipPlayer.h"
#include "platform/Clock.h"
#include "settings/Options.h"
#include "settings/SettingsStore.h"

// Speaks the current time of day as one sentence of clips. The hour, the minute and the AM/PM
// marker are each read from the clock just before they are spoken (as the clip before them
// nears its end), as the clips before them take real time.
class Composer
{
public:
    Composer(const OptionState& options, const SettingsStore& store, const Clock& clock, ClipPlayer& player)
        : m_options(options), m_store(store), m_clock(clock), m_player(player)
    {
    }

    // Returns when the last clip has been heard. Does not look at Muted, the interval or the quiet
    // period: callers decide whether to speak.
    void AnnounceTime();

private:
    const OptionState& m_options;
    const SettingsStore& m_store;
    const Clock& m_clock;
    ClipPlayer& m_player;
};
