#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QAction;
class QMenu;
class QWidget;

// Where the program pops the tray menu up when it shows it itself. With a global pointer position
// (X11) that is the pointer. Without one (Wayland) the pointer reads as the screen's corner, so
// the menu goes to the middle of the work area instead, kept inside it.
QPoint trayMenuPosition(bool pointerKnown, QPoint pointer, const QRect& workArea, QSize menuSize);

// The tray icon's menu: Mute (a check mark), Properties, About and Exit, each choice reported as
// a signal. The menu belongs to the window it is made for.
class TrayMenu final : public QObject
{
    Q_OBJECT
public:
    explicit TrayMenu(QWidget* owner);

    QMenu* menu() const { return m_menu; }
    QAction* muteAction() const { return m_mute; }
    bool muted() const;
    // Shows the menu where the program must show it itself and returns when it closes.
    void popUp();

signals:
    // The check mark has already flipped when this comes; muted() gives its new state.
    void muteChosen();
    void propertiesChosen();
    void aboutChosen();
    void exitChosen();

private:
    QMenu* m_menu;
    QAction* m_mute;
};
