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

    QPointer<QObject> hWnd;              // receives the callback message
    std::uint32_t uID = 0;               // sent back as the callback's wParam
    std::uint32_t uCallbackMessage = 0;
    QIcon hIcon;
    std::array<char16_t, kTipLength> szTip{};
};

enum class TrayCommand { Add = 0, Modify = 1, Delete = 2 };

// The numbered messages the hidden main form's window receives, as they travel in a
// TrayMessageEvent: the tray icon's callback and the half-second timer.
enum class WindowMessage : std::uint32_t {
    Timer = 275,
    TrayCallback = 1025,
};

// The mouse events a tray callback reports in its lParam; the program acts on these two and
// ignores the others (moves, button presses, double clicks, the middle button).
enum class TrayMouse : std::intptr_t {
    LeftButtonUp = 514,
    RightButtonUp = 517,
};

// A window message as TrayWindowProc sees it: the numbers as the window receives them. The real
// tray service posts one of these to the record's hWnd for every mouse event on the icon.
class TrayMessageEvent final : public QEvent
{
public:
    static QEvent::Type eventType();

    TrayMessageEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(eventType()), m_message(message), m_wParam(wParam), m_lParam(lParam)
    {
    }
    TrayMessageEvent(WindowMessage message, std::uintptr_t wParam, TrayMouse mouse)
        : TrayMessageEvent(static_cast<std::uint32_t>(message), wParam, static_cast<std::intptr_t>(mouse))
    {
    }
    TrayMessageEvent(WindowMessage message, std::uintptr_t wParam)
        : TrayMessageEvent(static_cast<std::uint32_t>(message), wParam, 0)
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
