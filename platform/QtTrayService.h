#pragma once

#include "TrayService.h"

#include <QSystemTrayIcon>

#include <memory>

// The tooltip text as handed to Qt: shown as the characters it holds, never as markup.
QString plainToolTip(const QString& text);

// TrayService on QSystemTrayIcon: add shows the icon, modify sets icon and tooltip, delete hides it.
// Activations are posted as tray callback messages to the record's window: a click as the left
// button released (514), the context request as the right button released (517), a double click
// as one more 514 (Qt delivers Trigger before DoubleClick).
class QtTrayService final : public TrayService
{
public:
    QtTrayService();
    ~QtTrayService() override;
    bool send(TrayCommand command, const TrayIconRecord& record) override;

private:
    void apply(const TrayIconRecord& record);

    std::unique_ptr<QSystemTrayIcon> m_icon;
    QPointer<QObject> m_window;
    std::uint32_t m_callbackMessage = 0;
    std::uint32_t m_id = 0;
};
