#pragma once

// Whether a PulseAudio or PipeWire server accepts a connection now (never spawning one).
bool soundServerReachable();
