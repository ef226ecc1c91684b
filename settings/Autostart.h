#pragma once

#include <QString>

// "Start Tellora when I log in": an XDG autostart entry, tellora.desktop in the user's autostart
// folder. The choice lives in that file alone (it is not an Options key), so a desktop's own
// "startup applications" tool and the program always agree.

// $XDG_CONFIG_HOME/autostart/tellora.desktop, ~/.config/autostart/tellora.desktop by default.
QString autostartFilePath();

// Whether the desktop will start the program at login: the user's entry if there is one, else a
// system-wide one from $XDG_CONFIG_DIRS; an entry marked Hidden=true or
// X-GNOME-Autostart-enabled=false counts as off.
bool autostartEnabled();

// Turns the entry on (writes it, starting the running program's own file) or off (removes it, or
// writes a Hidden=true entry when a system-wide one would still start the program). On failure
// returns false and, when error is given, a sentence naming the file and the reason.
bool setAutostart(bool on, QString* error);

// An entry an earlier version wrote starts the program without --autostart, so at login it would
// not wait for a panel that comes late. When the user's entry is on and starts this program file
// with no arguments, it is written anew with the option; any other entry is left as it is.
// Returns whether the entry was rewritten.
bool updateAutostartEntry();

// The entry's text for the given program file (started with --autostart).
QString autostartEntryText(const QString& program);

// One argument of a desktop entry's Exec= value, quoted and escaped so that a desktop's launcher
// turns it back into exactly the given text.
QString desktopExecArgument(const QString& argument);
