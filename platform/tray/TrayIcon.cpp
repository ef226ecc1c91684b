/*
 * Edits one tray record in place; a change reaches the icon when the record is next sent whole to
 * the service.
 */
#include "TrayIcon.h"

void TrayIcon::SetToolTipText(const QString& text)
{
    // Exactly 64 characters come out, so at(i) below stays in range.
    const QString fitted = (text + QChar(u'\0')).leftJustified(TrayIconRecord::kTipLength, QLatin1Char(' '), true);
    for (int i = 0; i < TrayIconRecord::kTipLength; ++i)
        m_record.szTip[static_cast<std::size_t>(i)] = fitted.at(i).unicode();
}

void TrayIcon::SetTrayIconImage(const QIcon& icon)
{
    m_record.hIcon = icon;
}

void TrayIcon::AddTrayIcon()
{
    m_service.send(TrayCommand::Add, m_record);
}

void TrayIcon::ModifyTrayIcon()
{
    m_service.send(TrayCommand::Modify, m_record);
}

void TrayIcon::DeleteTrayIcon()
{
    m_service.send(TrayCommand::Delete, m_record);
}
