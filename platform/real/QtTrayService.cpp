#include "QtTrayService.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <poll.h>
#include <cstdlib>

namespace {

// A StatusNotifierWatcher with a host behind it: what Qt 6 requires before it registers the icon
// as a StatusNotifierItem.
bool statusNotifierHostThere()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.interface()->isServiceRegistered(watcher))
        return false;
    QDBusInterface host(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
    return host.isValid() && host.property("IsStatusNotifierHostRegistered").toBool();
}

// The X11 system tray: the owner of the selection _NET_SYSTEM_TRAY_S<screen>.
bool xembedTrayThere()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    // DISPLAY is host:display.screen; the screen is 0 unless named.
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    if (const qsizetype colon = display.lastIndexOf(':'); colon >= 0) {
        if (const qsizetype dot = display.indexOf('.', colon); dot >= 0)
            screen = std::atoi(display.constData() + dot + 1);
    }
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
}

} // namespace

QtTrayService::QtTrayService() = default;
QtTrayService::~QtTrayService() = default;

bool QtTrayService::notificationAreaPresent()
{
    return statusNotifierHostThere() || xembedTrayThere();
}

bool QtTrayService::waitForNotificationArea(int limitMs)
{
    // Polled without handling events: start-up handles none until it is done.
    QDeadlineTimer deadline(limitMs);
    while (!notificationAreaPresent()) {
        // Qt's own answer last, once nothing can come any more: a later Qt may accept a
        // watcher without a host.
        if (deadline.hasExpired())
            return QSystemTrayIcon::isSystemTrayAvailable();
        pollfd giveUp = {m_giveUpFd, POLLIN, 0};
        if (::poll(&giveUp, m_giveUpFd >= 0 ? 1 : 0, 200) > 0)
            return false;
    }
    return true;
}

void QtTrayService::attachMenu(QMenu* menu)
{
    m_menu = menu;
    if (m_icon)
        m_icon->setContextMenu(menu);
}

bool QtTrayService::menuShownOnRightClick() const
{
    // Qt's own XEmbed icon is a small widget of class QSystemTrayIconSys; it pops the context
    // menu up on the button press. A StatusNotifierItem host that draws the DBusMenu never
    // reports the right click; one that does report it (ContextMenu) has shown nothing.
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget* w) { return w->inherits("QSystemTrayIconSys"); });
}

void QtTrayService::apply(const TrayIconRecord& record)
{
    m_window = record.hWnd;
    m_callbackMessage = record.uCallbackMessage;
    m_id = record.uID;
    m_icon->setIcon(record.hIcon);
    m_icon->setToolTip(plainToolTip(shownToolTip(record)));
}

QString plainToolTip(const QString& text)
{
    // The XEmbed icon shows a tooltip that looks like markup as rich text; an invisible word
    // joiner after each '<' and '&' keeps every host showing the characters themselves.
    return QString(text).replace(u'<', QStringLiteral("<\u2060")).replace(u'&', QStringLiteral("&\u2060"));
}

bool QtTrayService::send(TrayCommand command, const TrayIconRecord& record)
{
    switch (command) {
    case TrayCommand::Add:
        if (!m_icon) {
            m_icon = std::make_unique<QSystemTrayIcon>();
            if (m_menu)
                m_icon->setContextMenu(m_menu);
            QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                             [this](QSystemTrayIcon::ActivationReason reason) {
                                 TrayMouse mouse;
                                 if (reason == QSystemTrayIcon::Trigger
                                     || reason == QSystemTrayIcon::DoubleClick)
                                     mouse = TrayMouse::LeftButtonUp;
                                 else if (reason == QSystemTrayIcon::Context)
                                     mouse = TrayMouse::RightButtonUp;
                                 else
                                     return;
                                 if (!m_window)
                                     return;
                                 QCoreApplication::postEvent(
                                     m_window, new TrayMessageEvent(m_callbackMessage, m_id,
                                                                    static_cast<std::intptr_t>(mouse)));
                             });
        }
        apply(record);
        m_icon->show();
        return QSystemTrayIcon::isSystemTrayAvailable();
    case TrayCommand::Modify:
        if (!m_icon)
            return false;
        apply(record);
        return true;
    case TrayCommand::Delete:
        if (!m_icon)
            return false;
        m_icon->hide();
        m_icon.reset();
        return true;
    }
    return false;
}
