/*
 * Computes where the tray menu opens, from its arguments alone.
 */
#include "TrayMenu.h"

#include <algorithm>

QPoint trayMenuPosition(bool pointerKnown, QPoint pointer, const QRect& workArea, QSize menuSize)
{
    if (pointerKnown || workArea.isEmpty())
        return pointer;
    const int left = workArea.left() + (workArea.width() - menuSize.width()) / 2;
    const int top = workArea.top() + (workArea.height() - menuSize.height()) / 2;
    // A 500-wide menu in a 400-wide area gives left - 50, raised to left.
    return QPoint(std::max(left, workArea.left()), std::max(top, workArea.top()));
}
