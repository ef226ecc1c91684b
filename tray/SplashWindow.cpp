/*
 * Paints one picture over a frameless, fixed-size window that stays on top and is centred as it is
 * built.
 */
#include "SplashWindow.h"

#include "CenterForm.h"
#include "art/Art.h"

#include <QPainter>

frmSplash::frmSplash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(Art::splashPicture())
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Tellora"));
    // Showing the splash does not take the keyboard from the active window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // 6000 x 3705 twips.
    setFixedSize(400, 247);
    setCursor(Qt::WaitCursor);
    // Form_Load
    CenterForm(this);
}

void frmSplash::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), m_picture);
}
