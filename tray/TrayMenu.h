#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the program pops the tray menu up when it shows it itself. With a global pointer position
// (X11) that is the pointer. Without one (Wayland) the pointer reads as the screen's corner, so
// the menu goes to the middle of the work area instead, kept inside it.
QPoint trayMenuPosition(bool pointerKnown, QPoint pointer, const QRect& workArea, QSize menuSize);
