#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A CUPS scheduler of the test's own: its configuration, spool and logs in a temporary folder,
// listening only on a socket there, so the machine's own printing is never touched. Programs
// reach it through environment(). Jobs keep their files in the spool, so what a program printed
// can be read back.
class PrivateCups
{
public:
    PrivateCups();
    ~PrivateCups();

    // Whether cupsd and the client tools are installed; why not, otherwise.
    static bool available(QString* why);
    // extraConfiguration: more lines for cupsd.conf (limits, for instance).
    bool start(const QString& extraConfiguration = QString());
    // Ends the scheduler, as a stopped print service; true once it is gone with its socket.
    bool stop();
    QString socketPath() const { return m_dir.filePath(QStringLiteral("cups.sock")); }
    // The environment that talks to this scheduler, with a home folder of its own.
    QProcessEnvironment environment() const;

    // Runs one of the client tools (lpadmin, cupsreject, lpstat...) against this scheduler; false
    // when it fails, with its output in *output.
    bool run(const QString& tool, const QStringList& arguments, QString* output = nullptr) const;
    // A raw queue that takes any file; made the default when asked.
    bool addQueue(const QString& name, bool makeDefault);

    // The jobs the scheduler knows, finished or not, as lpstat lists them, one a line.
    QStringList jobs(const QString& which = QStringLiteral("all")) const;
    // The document file of job id (1 for the first job).
    QString documentOf(int job) const;
    QString errorLog() const;
    QString homePath() const { return m_dir.filePath(QStringLiteral("home")); }

private:
    QTemporaryDir m_dir;
    QProcess m_cupsd;
};
