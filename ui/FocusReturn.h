#pragma once

// Hands the keyboard back when a modal dialog closes: the window it was opened over becomes the
// active window again, with the control that had the focus there (the one that opened the dialog)
// focused. A window manager usually does this; without one, or with one that picks another window
// of the program, the active window would be one still blocked by the dialog's opener, and the next
// key would go nowhere. Covers every modal dialog of the program, Qt's own (a file dialog's
// messages) included. Installs itself once; later calls do nothing.
void returnFocusToOpeners();
