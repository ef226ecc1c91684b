#pragma once

#include <optional>

// tellora's command line: --help, --version and the commands for scripts, panels and shortcut
// keys. The running program is reached over D-Bus when it is on the session bus, else through the
// single-instance channel.

// Handles a command line with options. Returns the exit status when the start is done with
// (a command, --help, an error: status 2), or nullopt when the tray program is to run as usual;
// startedAtLogin then tells whether the session started it (--autostart).
std::optional<int> runCommandLine(int argc, char* argv[], bool* startedAtLogin);

// A plain second start while tellora runs: brings its Properties dialog to the front, passing on
// the activation token its launcher gave it. Returns the exit status.
int showRunningProgram();
