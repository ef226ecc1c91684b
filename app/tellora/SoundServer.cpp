/*
 * Opens a throwaway PulseAudio context and drives its main loop by hand until the connection is
 * ready, fails or five seconds have passed, then releases both and reports the result.
 */
#include "SoundServer.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <chrono>

bool soundServerReachable()
{
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "tellora");
    bool ready = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            // The connecting states count as good, so this ends the wait early just for a failed
            // or terminated context.
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            // Bounded waits: a server that hangs must not hang the command.
            if (pa_mainloop_prepare(loop, 100000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    // The context works through the loop's API, so it is released before the loop is freed.
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}
