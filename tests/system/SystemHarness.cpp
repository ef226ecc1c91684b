/*
 * Drives the real program from outside: starts it as a child process, finds its windows through
 * xdotool, records its sound with parec and moves its clock through a file libfaketime reads.
 * Outside state is polled: waitFor repeats a check, and the window checks parse text from runTool,
 * where empty output ends up as window id 0. The child's environment is fixed at start(), so the
 * instance folder, a bus address and the shifted clock's variables must be ready by then; the
 * shift itself can change later. Each object keeps its files in a temporary folder that goes away
 * with it.
 */
#include "SystemHarness.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>

bool waitFor(const std::function<bool()>& condition, int limitMs)
{
    // The condition is tested before the deadline, so it runs at least once even with a limit of
    // 0, and once more after the last wait. A slow condition can overrun the limit, since the
    // deadline is only looked at between checks. qWait keeps events running meanwhile.
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
    return true;
}

QString runTool(const QString& program, const QStringList& arguments, int limitMs)
{
    QProcess process;
    process.start(program, arguments);
    // This is also false when the program could not be started. The exit code is not looked at: a
    // tool that ends with an error still returns whatever it printed.
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool desktopAvailable(QString* why)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        *why = QStringLiteral("no DISPLAY: run under tests/system/with-desktop");
        return false;
    }
    if (qEnvironmentVariableIsEmpty("TELLORA_TEST_SINK")) {
        *why = QStringLiteral("no test sound server: run under tests/system/with-desktop");
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        *why = QStringLiteral("xdotool is not installed");
        return false;
    }
    return true;
}

QString privateInstanceFolder()
{
    // The user's own clock may be running: its lock and channel must never be met. Outside
    // with-desktop this test process makes a folder of its own, shared by every program it starts
    // (so a second start still finds the first) and removed when the process ends.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tellora-test-instance-XXXXXX"));
    // Once the variable is set, later calls leave it alone, so all programs started from this
    // process share one folder. If the temporary folder could not be made, the result is empty.
    if (qEnvironmentVariableIsEmpty("TELLORA_INSTANCE_DIR") && folder.isValid()) {
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("TELLORA_INSTANCE_DIR", QFile::encodeName(folder.path()));
    }
    return qEnvironmentVariable("TELLORA_INSTANCE_DIR");
}

TelloraUnderTest::TelloraUnderTest()
{
    m_process.setProgram(QStringLiteral(TELLORA_BIN_DIR "/tellora"));
    // Called for its effect on this process's environment, which start() copies for the child.
    privateInstanceFolder();
}

TelloraUnderTest::~TelloraUnderTest()
{
    // The program must be gone before the members are destroyed, because m_home deletes the
    // folders it writes to.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool TelloraUnderTest::start(const QStringList& extraEnvironment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A platform chosen for the test process must not reach the program: its windows have to be on
    // the X display that xdotool searches.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Nor the user's session bus, where the user's own clock answers: a test that wants a bus
    // gives the address of its own.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    // Applied last, so an entry can replace the folders set above; a second start passes the first
    // one's XDG_CONFIG_HOME and XDG_DATA_HOME this way to share its data.
    for (const QString& entry : extraEnvironment) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0) { // a bare name: the program starts without that variable
            env.remove(entry);
            continue;
        }
        // Split at the first '=' only, since a value may hold more of them: "A=unix:path=/x" sets
        // A to "unix:path=/x".
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    m_process.setProcessEnvironment(env);
    m_process.start();
    return m_process.waitForStarted(30000);
}

bool TelloraUnderTest::waitForExit(int limitMs)
{
    // waitForFinished returns false for a process that has already ended, so the state is asked
    // first.
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(limitMs);
}

qulonglong TelloraUnderTest::iconWindow() const
{
    // The docked icon is the only small visible window of class "tellora".
    const QStringList ids = runTool(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--classname"), QStringLiteral("tellora")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QString shell = runTool(QStringLiteral("xdotool"),
                                      {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        const QRegularExpressionMatch w = QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(shell);
        // Width tells the icon from dialogs and menus: 24 passes, 400 does not. A window that
        // closed since the search prints no WIDTH and is passed over.
        if (w.hasMatch() && w.captured(1).toInt() <= 64)
            return id.toULongLong();
    }
    return 0;
}

QRect TelloraUnderTest::iconGeometry() const
{
    const qulonglong id = iconWindow();
    if (id == 0)
        return {};
    const QString shell = runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                              QStringLiteral("--shell"), QString::number(id)});
    // A missing value reads as 0, so a window that vanished after iconWindow() gives a null
    // rectangle, which clickIcon() takes as no icon. X and Y may be negative.
    auto value = [&shell](const char* name) {
        return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(name))).match(shell).captured(1).toInt();
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

bool TelloraUnderTest::waitForIcon(int limitMs)
{
    return waitFor([this] { return iconWindow() != 0; }, limitMs);
}

bool TelloraUnderTest::waitForNoIcon(int limitMs)
{
    return waitFor([this] { return iconWindow() == 0; }, limitMs);
}

bool TelloraUnderTest::clickIcon(int button)
{
    const QRect place = iconGeometry();
    if (place.isNull())
        return false;
    const QPoint centre = place.center();
    // Move and click go in one command so they happen in that order. The result is not checked:
    // true means the click was requested, and the caller waits for its effect.
    runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(centre.x()),
                                        QString::number(centre.y()), QStringLiteral("click"),
                                        QString::number(button)});
    return true;
}

qulonglong TelloraUnderTest::menuWindow() const
{
    const qulonglong icon = iconWindow();
    const QStringList ids = runTool(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--classname"), QStringLiteral("tellora")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first window that is not the icon wins, so an open dialog can be returned as well;
    // otherWindow() takes a list of windows to pass over.
    for (const QString& id : ids) {
        if (id.toULongLong() != icon)
            return id.toULongLong();
    }
    return 0;
}

QString TelloraUnderTest::standardError()
{
    // Reading empties the process's buffer, so the bytes are collected here and each call returns
    // everything since the start. Decoding the whole keeps a character split between two reads
    // intact.
    m_stderr += m_process.readAllStandardError();
    return QString::fromUtf8(m_stderr);
}

SinkRecorder::SinkRecorder() = default;

SinkRecorder::~SinkRecorder()
{
    if (m_parec.state() != QProcess::NotRunning) {
        m_parec.kill();
        m_parec.waitForFinished();
    }
}

bool SinkRecorder::start()
{
    // Raw output has no header, so peek() can count frames from the first byte of the file.
    m_parec.start(QStringLiteral("parec"),
                  {QStringLiteral("--device=%1.monitor").arg(qEnvironmentVariable("TELLORA_TEST_SINK")),
                   QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                   QStringLiteral("--latency-msec=20"), QStringLiteral("--raw"), m_dir.filePath(QStringLiteral("rec.raw"))});
    if (!m_parec.waitForStarted(10000))
        return false;
    // The recording has begun once the file grows.
    return waitFor([this] { return QFileInfo(m_dir.filePath(QStringLiteral("rec.raw"))).size() > 0; }, 15000);
}

QList<float> SinkRecorder::stop()
{
    ::kill(static_cast<pid_t>(m_parec.processId()), SIGINT);
    // SIGINT lets parec end by itself; killing is the fallback. The file is read only after it has
    // ended, so the last sound written is included.
    if (!m_parec.waitForFinished(10000)) {
        m_parec.kill();
        m_parec.waitForFinished();
    }
    return peek();
}

void SinkRecorder::forgetSoFar()
{
    // peek() already leaves out the forgotten frames, so its size is added: with 44100 forgotten
    // and 66150 in the file it returns 22050, making 66150.
    m_forgottenFrames += peek().size();
}

QList<float> SinkRecorder::peek() const
{
    QFile file(m_dir.filePath(QStringLiteral("rec.raw")));
    QList<float> mono;
    if (!file.open(QIODevice::ReadOnly))
        return mono;
    const QByteArray raw = file.readAll();
    const auto* samples = reinterpret_cast<const qint16*>(raw.constData());
    // A frame is two 16-bit samples, 4 bytes. The file may be caught in mid-write, and the
    // division drops an unfinished frame: 4099 bytes give 1024 frames.
    const qsizetype frames = raw.size() / 4;
    mono.reserve(std::max<qsizetype>(0, frames - m_forgottenFrames));
    // 65536 is 2 x 32768, averaging the channels and scaling in one step: 16384 on both sides
    // gives 0.5.
    for (qsizetype i = m_forgottenFrames; i < frames; ++i)
        mono.append((float(samples[2 * i]) + float(samples[2 * i + 1])) / 65536.0f);
    return mono;
}

qulonglong otherWindow(const TelloraUnderTest& tellora, const QList<qulonglong>& known)
{
    const QStringList ids = runTool(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--classname"), QStringLiteral("tellora")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const qulonglong icon = tellora.iconWindow();
    for (const QString& id : ids) {
        if (id.toULongLong() != icon && !known.contains(id.toULongLong()))
            return id.toULongLong();
    }
    return 0;
}

QImage screenshot()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    runTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    // The image is loaded before the folder is deleted on return; if the tool failed, it is null.
    return QImage(path);
}

void saveScreenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("TELLORA_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    screenshot().save(QDir(folder).filePath(name));
}

namespace {

// xdotool matches POSIX extended expressions, where a backslash before an ordinary character
// (as QRegularExpression::escape writes it) can mean something else: "\'" is an anchor in GNU's.
QString posixEscaped(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

} // namespace

qulonglong windowByTitle(const QString& title)
{
    // xdotool finds a pattern anywhere in a title, so without the anchors "Tellora" would also
    // match "Tellora Properties".
    const QString pattern = QLatin1Char('^') + posixEscaped(title) + QLatin1Char('$');
    const QStringList ids = runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                QStringLiteral("--name"), pattern})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return ids.isEmpty() ? 0 : ids.first().toULongLong();
}

bool writeSettings(const QString& iniFile, const QList<std::pair<QString, QString>>& options)
{
    QDir().mkpath(QFileInfo(iniFile).absolutePath());
    QSettings settings(iniFile, QSettings::IniFormat);
    // A key may contain slashes: "AM/PM/Hours" still lands in section Options, as only the first
    // slash of the full key ends the section name.
    for (const auto& [key, value] : options)
        settings.setValue(QStringLiteral("Options/") + key, value);
    // Written out now, so that the status covers the write and a program started next finds the
    // values.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

ShiftedClock::ShiftedClock()
{
    for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                                  "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                                  "/usr/lib/faketime/libfaketime.so.1"}) {
        if (QFile::exists(QString::fromLatin1(candidate))) {
            m_library = QString::fromLatin1(candidate);
            break;
        }
    }
    // Creates the file, so it exists before a program is started on this clock.
    setShift(0);
}

QStringList ShiftedClock::environment() const
{
    // Only the wall clock moves: timers and the sound library keep the real monotonic clock.
    return {QStringLiteral("LD_PRELOAD=") + m_library,
            QStringLiteral("FAKETIME_TIMESTAMP_FILE=") + m_dir.filePath(QStringLiteral("faketime.rc")),
            QStringLiteral("FAKETIME_CACHE_DURATION=1"), QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC=1")};
}

bool ShiftedClock::setShift(qint64 seconds)
{
    // The new content replaces the old in one step at commit(), so the running program never reads
    // a half-written shift.
    QSaveFile file(m_dir.filePath(QStringLiteral("faketime.rc")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The sign makes it an offset and not a fixed time: 90 gives "+90s", 0 gives "+0s", and -90
    // brings its own minus.
    file.write(QStringLiteral("%1%2s\n").arg(seconds < 0 ? QString() : QStringLiteral("+")).arg(seconds).toLatin1());
    if (!file.commit())
        return false;
    // Set only once the file is in place, so after a failure now() still follows the shift in
    // force.
    m_shift = seconds;
    return true;
}

QDateTime ShiftedClock::now() const
{
    return QDateTime::currentDateTime().addSecs(m_shift);
}

qint64 ShiftedClock::shiftTo(const QDateTime& target, int leadMs)
{
    // At 10:00:00 with target 10:59:58 and leadMs 2000 this counts from 10:00:02 and gives 3596.
    // Fractions of a second are dropped, so for a later target the clock may read up to a second
    // short. The caller still has to pass the result to setShift().
    return QDateTime::currentDateTime().addMSecs(leadMs).secsTo(target);
}
