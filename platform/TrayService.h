#pragma once

#include <QEvent>
#include <QIcon>
#include <QPointer>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

class QMenu;

// The notification record, kept in the layout the tooltip rules are defined on: a 64-character
// tooltip field holding the text, one NUL and blanks.
struct TrayIconRecord
{
    static constexpr int kTipLength = 64;

    std::uint32_t cbSize = 0;
    QPointer<QObject> hWnd;              // receives the callback message
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    QIcon hIcon;
    std::array<char16_t, kTipLength> szTip{};
};

enum class TrayCommand { Add = 0, Modify = 1, Delete = 2 };

// A window message as TrayWindowProc sees it: the tray callback (1025) or another numbered message.
// The real tray service posts one of these to the record's hWnd for every mouse event on the icon.
class TrayMessageEvent final : public QEvent
{
public:
    static QEvent::Type eventType();

    TrayMessageEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(eventType()), m_message(message), m_wParam(wParam), m_lParam(lParam)
    {
    }
    std::uint32_t message() const { return m_message; }
    std::uintptr_t wParam() const { return m_wParam; }
    std::intptr_t lParam() const { return m_lParam; }

private:
    std::uint32_t m_message;
    std::uintptr_t m_wParam;
    std::intptr_t m_lParam;
};

// Mouse message numbers carried in lParam of the tray callback.
inline constexpr std::intptr_t kLeftButtonUp = 514;
inline constexpr std::intptr_t kRightButtonUp = 517;

// The notification-area icon service: add, modify or delete the icon described by a record.
class TrayService
{
public:
    virtual ~TrayService() = default;
    // Returns the service's answer; callers ignore it, as they may.
    virtual bool send(TrayCommand command, const TrayIconRecord& record) = 0;

    // The menu of the icon, given before the icon is added. The notification area shows it on a
    // right click where it can: a StatusNotifierItem host draws it from D-Bus, and on an XEmbed
    // tray the toolkit pops it up at the pointer.
    virtual void attachMenu(QMenu* menu) = 0;
    // Whether the right click that has just been reported already showed the attached menu; when
    // not (a host that only asks the program for a menu), the program shows it itself.
    virtual bool menuShownOnRightClick() const = 0;
    // Waits up to limitMs for a notification area to be there; true as soon as one is.
    virtual bool waitForNotificationArea(int limitMs) = 0;
};

// The text the notification area shows for a record: szTip up to its first NUL, at most 63 characters.
QString shownToolTip(const TrayIconRecord& record);
