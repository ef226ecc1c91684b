#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Top-left corner that puts a window of the given outer size in the middle of the work area.
QPoint centeredPosition(const QRect& workArea, const QSize& size);

// Moves the form to the middle of the desktop work area (the primary screen less its panels);
// its size does not change.
void CenterForm(QWidget* form);
