/*
 * Turns the clock time into a run of numbered clips: an optional chime, an optional lead-in, the
 * hour, the minute and an optional closing word. The voice is an offset of 100 or 200 added to a
 * clip number, so both voices share one numbering. One sentence object spans the whole method and
 * ends on each way out, the early return included.
 */
#include "Composer.h"

namespace {

// These three are played as they stand; the 91 to 94 group below needs the voice offset added.
constexpr int kHours = 295;
constexpr int kMinutes = 296;
constexpr int kZero = 297;
constexpr int kTheTimeIs = 91;
constexpr int kOClock = 92;
constexpr int kAm = 93;
constexpr int kPm = 94;

} // namespace

void Composer::AnnounceTime()
{
    const int b = m_options.FemaleVoice ? 100 : 200;
    // The chime and the words are heard back to back, each clip written behind the one before.
    const ClipPlayer::Sentence sentence(m_player);

    if (m_options.ChimeOn) {
        switch (m_options.ChimeType) {
        case 0: m_player.PlayClip(301); break;
        case 1: m_player.PlayClip(302); break;
        case 2: m_player.PlayClip(303); break;
        case 3: m_player.PlaySoundFile(readSetting(m_store, Setting::CustomChimeFile)); break;
        default: break;
        }
    }
    if (m_options.TheTimeIsOn)
        m_player.PlayClip(b + kTheTimeIs);

    int h = m_clock.now().time().hour();
    if (m_options.HourMode == 12) {
        if (h > 12)
            h -= 12;
        else if (h == 0)
            h = 12;
    }
    // 23 plays b + 20, then b + 3; 1 to 20 take one clip each. Zero gets here only outside 12-hour
    // mode, which has turned it into 12.
    if (h >= 21) {
        m_player.PlayClip(b + 20);
        m_player.PlayClip(b + (h - 20));
    } else if (h >= 1) {
        m_player.PlayClip(b + h);
    } else {
        m_player.PlayClip(kZero);
    }

    const int m = m_clock.now().time().minute();
    if (m_options.HourMode == 24 && (m_options.AmPmHoursOn || m == 0))
        m_player.PlayClip(kHours);

    // 45 plays b + 40, then b + 5; 30 plays b + 30 alone.
    if (m >= 20) {
        m_player.PlayClip(b + 10 * (m / 10));
        if (m % 10 != 0)
            m_player.PlayClip(b + m % 10);
    } else if (m >= 1) {
        if (m_options.HourMode == 12 && m <= 9)
            m_player.PlayClip(b);
        m_player.PlayClip(b + m);
    } else if (m_options.HourMode == 12) {
        m_player.PlayClip(b + kOClock);
    } else if (!m_options.AmPmHoursOn) {
        // The hours clip was already played for minute 0, so the sentence is complete.
        return;
    } else {
        m_player.PlayClip(kZero);
    }

    if (!m_options.AmPmHoursOn)
        return;
    if (m_options.HourMode == 12)
        m_player.PlayClip(m_clock.now().time().hour() < 12 ? b + kAm : b + kPm);
    else
        m_player.PlayClip(kMinutes);
}
