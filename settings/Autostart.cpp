#include "settings/Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

namespace {

// User and system folders share this name, which is what lets the user's file stand in front of a
// system-wide one.
const QString kEntryName = QStringLiteral("tellora.desktop");

QString userConfigHome()
{
    // Relative values are invalid and must be ignored.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
}

QStringList systemConfigDirs()
{
    QStringList dirs;
    // Order is kept, as earlier folders take precedence; "/a::rel:/b" gives /a and /b.
    for (const QString& dir : qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            dirs << dir;
    }
    if (dirs.isEmpty())
        dirs << QStringLiteral("/etc/xdg");
    return dirs;
}

QString systemEntry()
{
    // The first file found decides, even when it is switched off; later folders are not looked at.
    for (const QString& dir : systemConfigDirs()) {
        const QString path = dir + QStringLiteral("/autostart/") + kEntryName;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

// Whether an entry file asks the desktop to start its program. Only the keys of the
// [Desktop Entry] group count.
bool entryIsActive(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    bool inMainGroup = false;
    // Reads on until a disabling key turns up, since one may stand anywhere in the group. A file
    // with neither key counts as active, one that cannot be opened as off.
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || line.startsWith(QLatin1Char('#')) || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            return false;
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            return false;
    }
    return true;
}

// A desktop entry's string value: the escapes every value has, and no quoting (TryExec= is a path).
QString desktopStringValue(const QString& text)
{
    QString value;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            value += QStringLiteral("\\s"); // a leading space would be trimmed away
        else
            value += c;
    }
    return value;
}

// TryExec= makes the desktop skip the entry once the program is gone (the package removed, the
// build folder deleted), so the entry left in the user's folder starts nothing that is missing.
QString entryText(const QString& program, bool active)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tellora\n"
                          "Comment=Speak the time aloud and carry out your alarms\n"
                          "TryExec=%1\n"
                          "Exec=%2 --autostart\n"
                          "Icon=tellora\n"
                          "Terminal=false\n"
                          "Hidden=%3\n"
                          "X-GNOME-Autostart-enabled=%4\n")
        .arg(desktopStringValue(program), desktopExecArgument(program),
             active ? QStringLiteral("false") : QStringLiteral("true"),
             active ? QStringLiteral("true") : QStringLiteral("false"));
}

bool writeEntry(const QString& path, const QByteArray& text, QString* error)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("The folder %1 cannot be created.").arg(QDir::toNativeSeparators(dir));
        return false;
    }
    // QSaveFile replaces the target only in commit(), so a failed or short write leaves the
    // earlier entry as it was. It does not create folders, hence mkpath first.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

} // namespace

QString autostartFilePath()
{
    return userConfigHome() + QStringLiteral("/autostart/") + kEntryName;
}

bool autostartEnabled()
{
    const QString user = autostartFilePath();
    if (QFileInfo(user).isFile())
        return entryIsActive(user);
    const QString system = systemEntry();
    return !system.isEmpty() && entryIsActive(system);
}

bool setAutostart(bool on, QString* error)
{
    const QString path = autostartFilePath();
    if (on)
        return writeEntry(path, entryText(QCoreApplication::applicationFilePath(), true).toUtf8(), error);

    // A system-wide entry would still start the program: the user's own Hidden entry overrides it.
    const QString system = systemEntry();
    if (!system.isEmpty() && entryIsActive(system)) {
        return writeEntry(path, entryText(QCoreApplication::applicationFilePath(), false).toUtf8(), error);
    }
    // With no active system-wide file, having no user file is enough to be off; one that is
    // already gone counts as success.
    QFile file(path);
    if (file.exists() && !file.remove()) {
        if (error)
            *error = QStringLiteral("%1 cannot be removed: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

bool updateAutostartEntry()
{
    const QString path = autostartFilePath();
    QFile file(path);
    if (!entryIsActive(path) || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString program = QCoreApplication::applicationFilePath();
    QTextStream in(&file);
    bool inMainGroup = false;
    bool ours = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(QLatin1String("Exec=")))
            ours = line.mid(5).trimmed() == desktopExecArgument(program);
    }
    file.close();
    return ours && writeEntry(path, entryText(program, true).toUtf8(), nullptr);
}

QString autostartEntryText(const QString& program)
{
    return entryText(program, true);
}

QString desktopExecArgument(const QString& argument)
{
    // First the Exec quoting rule, then %-escaping of field codes, then the escapes every string
    // value has (so a literal backslash inside quotes ends up as four).
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted = argument;
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    if (needsQuotes) {
        quoted.clear();
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // A blank is reserved, so the text never begins with one: only the common escapes apply.
    return desktopStringValue(quoted);
}
