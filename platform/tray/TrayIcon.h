#pragma once

#include "TrayService.h"

// The program's one notification-area icon: the record and the operations that change it.
// SetToolTipText and SetTrayIconImage only change the record; AddTrayIcon, ModifyTrayIcon and
// DeleteTrayIcon send it. The service's answers are ignored.
class TrayIcon
{
public:
    explicit TrayIcon(TrayService& service) : m_service(service) {}

    TrayIconRecord& record() { return m_record; }
    const TrayIconRecord& record() const { return m_record; }

    // Fitting rule: the text, one NUL, then blanks up to 64 characters; a longer result is cut
    // after 64 characters, leaving no NUL.
    void SetToolTipText(const QString& text);
    void SetTrayIconImage(const QIcon& icon);
    void AddTrayIcon();
    void ModifyTrayIcon();
    void DeleteTrayIcon();

    // The tooltip as the notification area shows it.
    QString shownToolTip() const { return ::shownToolTip(m_record); }

private:
    TrayService& m_service;
    TrayIconRecord m_record;
};
