#pragma once

#include <QLoggingCategory>
#include <QString>

// One category per subsystem, so that QT_LOGGING_RULES can quiet or raise each of them
// ("tellora.alarms.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcAlarms)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcTray)
Q_DECLARE_LOGGING_CATEGORY(lcProgram)

// The line a message of one of these categories is printed as: "tellora: " and the message, so that
// whoever reads the program's standard error sees whose line it is, whatever the subsystem. Empty
// for any other category (Qt's own), which keeps Qt's form.
QString programLine(const char* category, const QString& message);

// Prints the messages of Tellora's categories as programLine and hands every other message to the
// handler that was in place. The program installs it before anything can log.
void printProgramMessagesPlainly();
