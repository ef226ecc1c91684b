/*
 * Builds the tray's command menu, turns each chosen action into its own signal and, on request,
 * runs the menu at a computed point. The Mute action's check mark is the only mute state kept
 * here. Placement takes plain values, so popUp() merely gathers them.
 */
#include "TrayMenu.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include <algorithm>

QPoint trayMenuPosition(bool pointerKnown, QPoint pointer, const QRect& workArea, QSize menuSize)
{
    // With no screen popUp() passes an empty area, which leaves nothing to centre in, so the
    // pointer is used even when unknown.
    if (pointerKnown || workArea.isEmpty())
        return pointer;
    const int left = workArea.left() + (workArea.width() - menuSize.width()) / 2;
    const int top = workArea.top() + (workArea.height() - menuSize.height()) / 2;
    // A menu 300 high in an area 200 high from 0 would start at -50; raised to 0, its first
    // entries stay visible.
    return QPoint(std::max(left, workArea.left()), std::max(top, workArea.top()));
}

TrayMenu::TrayMenu(QWidget* owner) : QObject(owner), m_menu(new QMenu(QStringLiteral("MainMenu"), owner))
{
    m_menu->setObjectName(QStringLiteral("mnuMain"));
    m_mute = m_menu->addAction(QStringLiteral("&Mute"));
    m_mute->setObjectName(QStringLiteral("mnuCmdMute"));
    m_mute->setCheckable(true);
    m_mute->setChecked(false);
    m_menu->addSeparator()->setObjectName(QStringLiteral("mnuSeparator1"));
    QAction* properties = m_menu->addAction(QStringLiteral("&Properties..."));
    properties->setObjectName(QStringLiteral("mnuCmdProperties"));
    m_menu->addSeparator()->setObjectName(QStringLiteral("mnuSeparator2"));
    QAction* about = m_menu->addAction(QStringLiteral("&About..."));
    about->setObjectName(QStringLiteral("mnuCmdAbout"));
    m_menu->addSeparator()->setObjectName(QStringLiteral("mnuSeparator3"));
    QAction* exitProgram = m_menu->addAction(QStringLiteral("&Exit Tellora"));
    exitProgram->setObjectName(QStringLiteral("mnuCmdExit"));

    // triggered follows a choice or trigger(), not setChecked(), so setting the check mark in code
    // emits no muteChosen.
    connect(m_mute, &QAction::triggered, this, &TrayMenu::muteChosen);
    connect(properties, &QAction::triggered, this, &TrayMenu::propertiesChosen);
    connect(about, &QAction::triggered, this, &TrayMenu::aboutChosen);
    connect(exitProgram, &QAction::triggered, this, &TrayMenu::exitChosen);
}

bool TrayMenu::muted() const
{
    return m_mute->isChecked();
}

void TrayMenu::popUp()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    m_menu->exec(trayMenuPosition(QGuiApplication::platformName() == QLatin1String("xcb"), QCursor::pos(),
                                  screen ? screen->availableGeometry() : QRect(), m_menu->sizeHint()));
}
