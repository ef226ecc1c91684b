#pragma once

#include "platform/tray/TrayService.h"

#include <QSystemTrayIcon>

#include <memory>

// The tooltip text as handed to Qt: shown as the characters it holds, never as markup.
QString plainToolTip(const QString& text);

// TrayService on QSystemTrayIcon: add shows the icon, modify sets icon and tooltip, delete hides it.
// Activations are posted as tray callback messages to the record's window: a click as the left
// button released (514), the context request as the right button released (517), a double click
// as one more 514 (Qt delivers Trigger before DoubleClick).
//
// The attached menu becomes the icon's context menu: Qt exports it as a DBusMenu to a
// StatusNotifierItem host, which draws it, and pops it up itself on an XEmbed tray.
class QtTrayService final : public TrayService
{
public:
    QtTrayService();
    ~QtTrayService() override;
    bool send(TrayCommand command, const TrayIconRecord& record) override;
    void attachMenu(QMenu* menu) override;
    bool menuShownOnRightClick() const override;
    bool waitForNotificationArea(int limitMs) override;

    // Whether a notification area is there now, asked so that Qt's own answer is not fixed too
    // early: Qt decides once per process whether to use a StatusNotifierItem, at its first look.
    static bool notificationAreaPresent();
    // The wait for a notification area gives up as soon as fd is readable (an end was asked for),
    // so that the program can end at once; -1 watches nothing.
    void giveUpWhenReadable(int fd) { m_giveUpFd = fd; }

private:
    void apply(const TrayIconRecord& record);

    std::unique_ptr<QSystemTrayIcon> m_icon;
    QPointer<QObject> m_window;
    QPointer<QMenu> m_menu;
    std::uint32_t m_callbackMessage = 0;
    std::uint32_t m_id = 0;
    int m_giveUpFd = -1;
};
