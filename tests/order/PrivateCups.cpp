/*
 * Runs cupsd as a child process from two configuration files generated in a temporary folder, and
 * drives it with the command-line client tools. start() writes the files, launches the daemon and
 * polls lpstat until the scheduler answers; addQueue() and jobs() then use the same run(), which
 * gives each tool the variables from environment(). start() therefore has to succeed before queues
 * are added or jobs listed. documentOf() and errorLog() work on the folder itself and need no
 * running scheduler, so they still serve after stop(), for as long as the object lives.
 */
#include "PrivateCups.h"

#include "system/SystemHarness.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// The size is compared in UTF-8 bytes, not characters: "é" is one QChar but two bytes.
bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// With a folder list, findExecutable() looks only in those folders and not on PATH. The result is
// empty when cupsd is in neither.
QString cupsd()
{
    return QStandardPaths::findExecutable(QStringLiteral("cupsd"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// lpadmin, cupsreject, cupsaccept and cupsdisable live in /usr/sbin, which is on root's PATH
// only: a normal user's test finds them there by their full path.
QString cupsTool(const QString& name)
{
    // PATH has to be searched in a call of its own, because passing folders to findExecutable()
    // replaces PATH instead of adding to it.
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

} // namespace

// QTemporaryDir makes its folder on construction, so socketPath() and homePath() are fixed from
// here on, though nothing runs until start().
PrivateCups::PrivateCups() = default;

PrivateCups::~PrivateCups()
{
    // The daemon has to end here, before the members are destroyed and QTemporaryDir removes the
    // folder it works in.
    stop();
}

// May be called before start() or twice: with no process running, only the final check is made.
bool PrivateCups::stop()
{
    if (m_cupsd.state() != QProcess::NotRunning) {
        // SIGTERM lets cupsd shut down in order and remove its socket. After a kill the socket
        // file can stay behind, and stop() then returns false although the process is gone.
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(30000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished();
        }
    }
    return m_cupsd.state() == QProcess::NotRunning && !QFile::exists(socketPath());
}

// Stops at the first missing program. *why is written only when the result is false, and it must
// not be null.
bool PrivateCups::available(QString* why)
{
    if (cupsd().isEmpty()) {
        *why = QStringLiteral("cupsd (package cups-daemon) is not installed");
        return false;
    }
    for (const char* tool : {"lpadmin", "lpstat", "lp", "cupsreject", "cupsaccept", "cupsdisable"}) {
        if (cupsTool(QString::fromLatin1(tool)).isEmpty()) {
            *why = QStringLiteral("%1 (package cups-client) is not installed").arg(QLatin1String(tool));
            return false;
        }
    }
    return true;
}

// extraConfiguration goes after the closing </Policy> line, so it has to consist of whole
// cupsd.conf lines of its own, such as "MaxJobsPerPrinter 1\n".
bool PrivateCups::start(const QString& extraConfiguration)
{
    if (!m_dir.isValid())
        return false;
    // The scheduler hands spool files to its helpers under another user: they must reach them.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::ExeOther);
    const QDir dir(m_dir.path());
    // The log folder must exist before the launch, because the daemon's own output is redirected
    // to a file in it.
    for (const char* sub : {"spool", "cache", "state", "tmp", "log", "home"})
        dir.mkpath(QString::fromLatin1(sub));

    // PreserveJobFiles keeps the documents that documentOf() points to, and PreserveJobHistory
    // keeps finished jobs in the list jobs() returns. The policy allows each operation without a
    // login, so lpadmin works without a password prompt.
    const QString conf = QStringLiteral("Listen %1\n"
                                        "LogLevel info\n"
                                        "Browsing No\n"
                                        "WebInterface No\n"
                                        "DefaultAuthType None\n"
                                        "PreserveJobFiles Yes\n"
                                        "PreserveJobHistory Yes\n"
                                        "<Policy default>\n"
                                        "  <Limit All>\n"
                                        "    Order deny,allow\n"
                                        "    Allow all\n"
                                        "  </Limit>\n"
                                        "</Policy>\n")
                             .arg(socketPath()) +
                         extraConfiguration;
    const QString files = QStringLiteral("ServerRoot %1\n"
                                         "RequestRoot %1/spool\n"
                                         "CacheDir %1/cache\n"
                                         "StateDir %1/state\n"
                                         "TempDir %1/tmp\n"
                                         "ErrorLog %1/log/error_log\n"
                                         "AccessLog %1/log/access_log\n"
                                         "PageLog %1/log/page_log\n"
                                         "Printcap %1/printcap\n"
                                         "FileDevice Yes\n"
                                         "SystemGroup root\n")
                              .arg(m_dir.path());
    if (!writeText(dir.filePath(QStringLiteral("cupsd.conf")), conf) ||
        !writeText(dir.filePath(QStringLiteral("cups-files.conf")), files))
        return false;

    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    m_cupsd.setStandardOutputFile(dir.filePath(QStringLiteral("log/cupsd.out")));
    // -f keeps cupsd in the foreground. Without it the daemon would detach, and m_cupsd would no
    // longer stand for the process that stop() has to end.
    m_cupsd.start(cupsd(),
                  {QStringLiteral("-f"), QStringLiteral("-c"), dir.filePath(QStringLiteral("cupsd.conf")),
                   QStringLiteral("-s"), dir.filePath(QStringLiteral("cups-files.conf"))});
    if (!m_cupsd.waitForStarted(30000))
        return false;
    // A started process does not yet answer on its socket, so lpstat is asked until it does. The
    // wording is checked as well as the exit code; "scheduler is not running" does not contain the
    // phrase.
    return waitFor(
        [this] {
            QString out;
            return m_cupsd.state() == QProcess::Running &&
                   run(QStringLiteral("lpstat"), {QStringLiteral("-r")}, &out) &&
                   out.contains(QLatin1String("scheduler is running"));
        },
        60000);
}

QProcessEnvironment PrivateCups::environment() const
{
    // CUPS_SERVER takes a socket path as well as a host name. LPDEST and PRINTER would override
    // the scheduler's default queue, and the separate HOME keeps the user's own lpoptions out.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    env.insert(QStringLiteral("HOME"), homePath());
    env.remove(QStringLiteral("LPDEST"));
    env.remove(QStringLiteral("PRINTER"));
    return env;
}

// *output is replaced, not appended to, and is filled on failure too, with standard error merged
// in. A tool still running after 60 seconds is killed and counts as failed.
bool PrivateCups::run(const QString& tool, const QStringList& arguments, QString* output) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = cupsTool(tool);
    if (program.isEmpty()) {
        if (output)
            *output = tool + QStringLiteral(" is not installed");
        return false;
    }
    process.start(program, arguments);
    const bool finished = process.waitForFinished(60000);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    // exitCode() means something only after a normal exit, so a crash is ruled out first.
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The place of -E matters: after -p it enables the queue and makes it accept jobs, while before it
// lpadmin would take it as a request for encryption.
bool PrivateCups::addQueue(const QString& name, bool makeDefault)
{
    // A raw queue passes the document through unchanged; the job's file stays in the spool.
    if (!run(QStringLiteral("lpadmin"),
             {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
              QStringLiteral("file:///dev/null"), QStringLiteral("-m"), QStringLiteral("raw")}))
        return false;
    return !makeDefault || run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name});
}

// which is passed to lpstat -W: "all", "completed" or "not-completed".
QStringList PrivateCups::jobs(const QString& which) const
{
    QString out;
    run(QStringLiteral("lpstat"), {QStringLiteral("-W"), which, QStringLiteral("-o")}, &out);
    // Skipping empty parts makes no output an empty list, not a list with one empty string, so
    // size() is the number of lines.
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString PrivateCups::documentOf(int job) const
{
    // The number is padded to five digits and -001 is the job's first document: job 1 gives
    // spool/d00001-001.
    return m_dir.filePath(QStringLiteral("spool/d%1-001").arg(job, 5, 10, QLatin1Char('0')));
}

// A log that cannot be opened gives the same empty string as an empty one.
QString PrivateCups::errorLog() const
{
    QFile log(m_dir.filePath(QStringLiteral("log/error_log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}
