/*
 * Supplies the event number of tray messages and reads a record's tooltip back.
 */
#include "TrayService.h"

QEvent::Type TrayMessageEvent::eventType()
{
    // registerEventType hands out a new number on each call, so the first is kept.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QString shownToolTip(const TrayIconRecord& record)
{
    QString text;
    for (int i = 0; i < TrayIconRecord::kTipLength - 1; ++i) {
        const char16_t c = record.szTip[static_cast<std::size_t>(i)];
        if (c == u'\0')
            break;
        text.append(QChar(c));
    }
    return text;
}
