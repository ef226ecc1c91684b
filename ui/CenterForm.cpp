#include "CenterForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPoint centeredPosition(const QRect& workArea, const QSize& size)
{
    // Measured from the work area's own corner, so a panel on the top or left is allowed for.
    return {workArea.left() + (workArea.width() - size.width()) / 2,
            workArea.top() + (workArea.height() - size.height()) / 2};
}

void CenterForm(QWidget* form)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!form || !screen)
        return;
    // Before the window is shown its frame is unknown and its outer size is its own size.
    const QSize outer = form->isVisible() ? form->frameGeometry().size() : form->size();
    form->move(centeredPosition(screen->availableGeometry(), outer));
}
