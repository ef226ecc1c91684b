/*
 * Sorts Qt log messages by category, printing the program's own as one prefixed line on standard
 * error and passing the rest to the earlier handler.
 */
#include "Logging.h"

#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcAlarms, "tellora.alarms")
Q_LOGGING_CATEGORY(lcSettings, "tellora.settings")
Q_LOGGING_CATEGORY(lcTray, "tellora.tray")
Q_LOGGING_CATEGORY(lcProgram, "tellora.program")

namespace {

QtMessageHandler g_previous = nullptr;

void printMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = programLine(context.category, message);
    if (line.isEmpty()) {
        if (g_previous)
            g_previous(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

QString programLine(const char* category, const QString& message)
{
    // The 8 covers "tellora." with its dot, so a category like "tellorax" does not match. Null is
    // tested first because strncmp needs a valid string.
    if (!category || std::strncmp(category, "tellora.", 8) != 0)
        return {};
    return QStringLiteral("tellora: ") + message;
}

void printProgramMessagesPlainly()
{
    g_previous = qInstallMessageHandler(printMessage);
}
