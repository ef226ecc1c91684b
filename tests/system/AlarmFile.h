#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// The real program's alarm file as the system tests reach it: through a connection of their own,
// opened and closed for each statement, so the running program is never held up for long.

// Runs one statement; nullopt (with the error printed) when it fails, else the first column of
// the first row (an invalid value when the statement returns none).
std::optional<QVariant> onAlarmFile(const QString& path, const QString& sql, const QVariantList& values = {});

// One row of the Alarms table as the program stores it (Date yyyy-MM-dd, Time HH:mm:ss); text left
// unset is stored as an empty text.
struct AlarmRow
{
    QString description;
    QString message;
    QString sound;
    QString program;
    int frequency = 0;
    QDateTime moment;
    QString other;
};

bool addAlarmRow(const QString& path, const AlarmRow& row);
