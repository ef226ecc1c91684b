#pragma once

#include <QWidget>

// The splash window shown while the program starts: the splash picture, no border, the
// hourglass pointer.
class frmSplash final : public QWidget
{
    Q_OBJECT
public:
    frmSplash();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};
