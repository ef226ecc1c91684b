/*
 * Turns tray records into a QSystemTrayIcon and its activations back into posted messages. The
 * first Add creates the icon, and both Add and Modify go through apply(), which also stores the
 * target window, message number and id that the activation handler reads at click time. Modify and
 * Delete return false while there is no icon.
 */
#include "QtTrayService.h"

#include <QCoreApplication>

QtTrayService::QtTrayService() = default;
QtTrayService::~QtTrayService() = default;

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
        // A repeated Add reuses the icon, so the handler is connected once and a click is not
        // posted twice.
        if (!m_icon) {
            m_icon = std::make_unique<QSystemTrayIcon>();
            QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                             [this](QSystemTrayIcon::ActivationReason reason) {
                                 std::intptr_t mouse = 0;
                                 if (reason == QSystemTrayIcon::Trigger
                                     || reason == QSystemTrayIcon::DoubleClick)
                                     mouse = kLeftButtonUp;
                                 else if (reason == QSystemTrayIcon::Context)
                                     mouse = kRightButtonUp;
                                 // The QPointer turns null when the window is destroyed, so a late
                                 // click is dropped, as are reasons such as a middle click that
                                 // leave mouse at 0.
                                 if (mouse == 0 || !m_window)
                                     return;
                                 QCoreApplication::postEvent(
                                     m_window, new TrayMessageEvent(m_callbackMessage, m_id, mouse));
                             });
        }
        apply(record);
        m_icon->show();
        // The icon is kept even when this is false.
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
