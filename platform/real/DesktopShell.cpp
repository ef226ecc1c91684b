/*
 * Starts programs and opens documents by trying one reading of the given text after another.
 * open() tests for a URL, a .desktop launcher, an executable, any other existing file and last a
 * bare name on PATH, while runCommandLine() accepts only a program with its arguments. For a
 * launcher, desktopEntryCommand() unescapes the Exec value, splits it into words and then fills
 * the field codes, and that order matters. Programs are launched through startDetached(), which
 * reports whether the start worked, not how the program ended.
 */
#include "DesktopShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <cstdio>

namespace {

void reportFailure(const QString& what)
{
    std::fprintf(stderr, "tellora: %s\n", qPrintable(what));
}

// A program name as the command line gives it: a path with a slash as it is, a bare name on PATH.
QString resolveProgram(const QString& program)
{
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo info(program);
        // A directory can pass isExecutable() too, hence the isFile() test. An empty result means
        // no such program.
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

bool startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The program reads end-of-file at once instead of sharing this process's input.
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

// Splits an Exec value into arguments: blanks separate, double quotes group, and inside quotes a
// backslash escapes " ` $ and \.
std::optional<QStringList> splitExec(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    // Tells an empty quoted argument from no argument at all: a "" b gives three words, the middle
    // one empty, while a run of blanks adds none.
    bool hasArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                // Stepping over the escaped character keeps an escaped quote from closing the
                // group: "a\"b" becomes a"b.
                current.append(exec[++i]);
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                current.append(c);
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (hasArgument)
                arguments.append(current);
            current.clear();
            hasArgument = false;
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            hasArgument = true;
        } else {
            current.append(c);
            hasArgument = true;
        }
    }
    // An unclosed quote makes the whole value unusable; no partial list is returned.
    if (inQuotes)
        return std::nullopt;
    if (hasArgument)
        arguments.append(current);
    return arguments;
}

// Undoes the escapes of a desktop-entry string value (\s \n \t \r \\).
QString unescapeValue(const QString& value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // One pass from left to right, so the second backslash of a pair cannot begin another
        // escape: \\s becomes \s, not a backslash and a blank. An unknown escape such as \" keeps
        // its backslash, which splitExec() then handles.
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value[++i];
            if (next == QLatin1Char('s'))
                text.append(QLatin1Char(' '));
            else if (next == QLatin1Char('n'))
                text.append(QLatin1Char('\n'));
            else if (next == QLatin1Char('t'))
                text.append(QLatin1Char('\t'));
            else if (next == QLatin1Char('r'))
                text.append(QLatin1Char('\r'));
            else if (next == QLatin1Char('\\'))
                text.append(QLatin1Char('\\'));
            else
                text.append(QLatin1Char('\\')).append(next);
        } else {
            text.append(value[i]);
        }
    }
    return text;
}

} // namespace

std::optional<QStringList> DesktopShell::desktopEntryCommand(const QString& launcherPath, const QStringList& arguments)
{
    QFile file(launcherPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&file);
    bool inEntry = false;
    QString exec;
    QString name;
    // The cap bounds the work on a huge file; lines after the first 10000 are not looked at.
    for (int lines = 0; !in.atEnd() && lines < 10000; ++lines) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as the launcher's extra actions, can have an Exec line of their
            // own, so keys count only inside the main group.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        // The first non-empty value wins. A translated key such as Name[de]= does not match the
        // prefix.
        if (exec.isEmpty() && line.startsWith(QLatin1String("Exec=")))
            exec = unescapeValue(line.mid(5));
        else if (name.isEmpty() && line.startsWith(QLatin1String("Name=")))
            name = line.mid(5);
    }
    // Without an Exec line the value is empty and splits into no words, so that case ends here
    // too.
    const auto words = splitExec(exec);
    if (!words || words->isEmpty())
        return std::nullopt;

    QStringList command;
    // Codes are filled after splitting, so a file name with blanks stays one argument: %f with "my
    // song.ogg" adds a single entry.
    for (const QString& word : *words) {
        if (word == QLatin1String("%f") || word == QLatin1String("%u")) {
            if (!arguments.isEmpty())
                command.append(arguments.first());
        } else if (word == QLatin1String("%F") || word == QLatin1String("%U")) {
            command.append(arguments);
        } else if (word == QLatin1String("%c")) {
            command.append(name);
        } else if (word == QLatin1String("%k")) {
            command.append(QFileInfo(launcherPath).absoluteFilePath());
        } else if (word.size() == 2 && word[0] == QLatin1Char('%')) {
            // %i and the deprecated codes expand to nothing here.
        } else {
            QString expanded = word;
            expanded.replace(QLatin1String("%%"), QLatin1String("%"));
            command.append(expanded);
        }
    }
    // An Exec line of just %f with no arguments leaves nothing to run; open() relies on a first
    // element being there.
    if (command.isEmpty())
        return std::nullopt;
    return command;
}

bool DesktopShell::open(const QString& file, const QString& parameters)
{
    if (file.isEmpty())
        return false;
    const QStringList arguments = QProcess::splitCommand(parameters);

    // A one-letter scheme is a drive letter, not a URL.
    const QUrl url(file, QUrl::TolerantMode);
    // An absolute path is not taken for a URL whatever it contains, and report.txt has an empty
    // scheme, so both go on as files.
    const bool isUrl = !file.startsWith(QLatin1Char('/')) && url.isValid() && url.scheme().size() > 1;
    if (isUrl && !url.isLocalFile())
        return QDesktopServices::openUrl(url);

    // A file: URL continues as its local path, so a launcher or program named that way is started
    // like one given by path.
    const QFileInfo info(isUrl ? url.toLocalFile() : file);
    // Tested before the executable check, because a launcher may have the execute bit set and
    // would then be started as a program itself.
    if (info.exists() && info.suffix() == QLatin1String("desktop")) {
        const auto command = desktopEntryCommand(info.filePath(), arguments);
        if (!command) {
            reportFailure(QStringLiteral("\"%1\" has no usable Exec line").arg(file));
            return false;
        }
        const QString program = resolveProgram(command->first());
        if (program.isEmpty()) {
            reportFailure(QStringLiteral("cannot start \"%1\" from \"%2\": no such program").arg(command->first(), file));
            return false;
        }
        return startDetached(program, command->mid(1));
    }
    if (info.exists() && info.isFile() && info.isExecutable())
        return startDetached(info.absoluteFilePath(), arguments);
    // Directories and files without the execute bit end up here; the parameters are not used, as
    // opening a URL takes none.
    if (info.exists())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    // A bare program name, as the desktop's run dialog would take it.
    if (!file.contains(QLatin1Char('/'))) {
        // Reached only when no file of that name exists relative to the current directory, so such
        // a file wins over a program on PATH.
        const QString program = QStandardPaths::findExecutable(file);
        if (!program.isEmpty())
            return startDetached(program, arguments);
    }
    return false;
}

bool DesktopShell::runCommandLine(const QString& commandLine)
{
    QStringList arguments = QProcess::splitCommand(commandLine);
    // A text of nothing but blanks also splits into an empty list, and takeFirst() below needs an
    // element.
    if (arguments.isEmpty()) {
        reportFailure(QStringLiteral("cannot start an empty command line"));
        return false;
    }
    const QString name = arguments.takeFirst();
    const QString program = resolveProgram(name);
    if (program.isEmpty()) {
        reportFailure(QStringLiteral("cannot start \"%1\": no such program").arg(name));
        return false;
    }
    if (!startDetached(program, arguments)) {
        reportFailure(QStringLiteral("cannot start \"%1\"").arg(program));
        return false;
    }
    return true;
}
