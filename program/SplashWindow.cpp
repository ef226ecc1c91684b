/*
 * Sets up a fixed-size, frameless, topmost window once, at construction, and repaints it from a
 * picture loaded beforehand.
 */
#include "SplashWindow.h"

#include "art/Art.h"
#include "ui/CenterForm.h"
#include "ui/Twips.h"

#include <QPainter>

frmSplash::frmSplash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(Art::splashPicture())
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Tellora"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(twipsToPixels(6000), twipsToPixels(3705));
    setCursor(Qt::WaitCursor);
    CenterForm(this);
}

void frmSplash::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Drawing into rect() stretches the picture to the window, whatever its own pixel size.
    painter.drawPixmap(rect(), m_picture);
}
