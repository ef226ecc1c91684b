// Start to icon and idle cost of the real tellora on an X display with a tray host (run it under
// tests/system/with-desktop). Start to icon: from the moment the process is started until its icon
// window is docked and visible, each start on empty settings and data folders. Idle: CPU time and
// resident memory of a running, muted tellora over a measured period. The same idle measurement
// can be made of another tray program for comparison. Prints "key value" lines for bench/run.
//
// --rows N starts every run on an alarm file of N rows: half of them once-only alarms whose run is
// past (they stay in the table), half recurring ones of every frequency as the program left them
// when it last ran, ten minutes before; none falls due in the first few minutes. --last-run S puts
// that last run S seconds back instead: with eight days, every hourly, daily and weekly row has
// fallen due meanwhile and the start moves them on (each start is on a fresh copy of the file).
// Idle also reports PSS beside RSS and the wake-ups per minute (context switches of all threads,
// voluntary and involuntary), and then opens Properties on its Alarms tab (the menu's P, a click on
// the first tab and three steps right): CPU spent opening it,
// RSS and PSS open, and RSS once it is closed again. --idle-seconds 0 leaves out the idle period.
#include "alarms/core/AlarmDatabase.h"
#include "alarms/core/AlarmScheduler.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeShell.h"
#include "fakes/FakeSoundOutput.h"
#include "fakes/FakeTrayService.h"
#include "platform/tray/TrayIcon.h"
#include "speech/ClipPlayer.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace {

struct Found
{
    xcb_window_t window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The X windows of one program, told apart by the instance part of WM_CLASS.
class Display
{
public:
    Display() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection) == 0)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~Display() { xcb_disconnect(m_connection); }
    bool ok() const { return m_root != 0; }

    // Viewable windows of class instance, narrower (icon) or wider (menu) than 64 pixels.
    std::optional<Found> find(const char* instance, bool icon)
    {
        std::vector<xcb_window_t> all;
        collect(m_root, all);
        std::vector<xcb_get_property_cookie_t> classes;
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        for (xcb_window_t w : all) {
            classes.push_back(xcb_get_property(m_connection, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64));
            attributes.push_back(xcb_get_window_attributes(m_connection, w));
        }
        std::optional<Found> result;
        for (std::size_t i = 0; i < all.size(); ++i) {
            xcb_get_property_reply_t* cls = xcb_get_property_reply(m_connection, classes[i], nullptr);
            xcb_get_window_attributes_reply_t* attr = xcb_get_window_attributes_reply(m_connection, attributes[i], nullptr);
            const bool named = cls && xcb_get_property_value_length(cls) > 0 &&
                               std::strcmp(static_cast<const char*>(xcb_get_property_value(cls)), instance) == 0;
            const bool viewable = attr && attr->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(cls);
            std::free(attr);
            if (!named || !viewable || result)
                continue;
            xcb_get_geometry_reply_t* g =
                xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, all[i]), nullptr);
            xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
                m_connection, xcb_translate_coordinates(m_connection, all[i], m_root, 0, 0), nullptr);
            if (g && t && ((g->width <= 64) == icon))
                result = Found{all[i], t->dst_x, t->dst_y, g->width, g->height};
            std::free(g);
            std::free(t);
        }
        return result;
    }

private:
    void collect(xcb_window_t parent, std::vector<xcb_window_t>& out)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr);
        if (!tree)
            return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int n = xcb_query_tree_children_length(tree);
        for (int i = 0; i < n; ++i) {
            out.push_back(children[i]);
            collect(children[i], out);
        }
        std::free(tree);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

bool waitUntil(const std::function<bool()>& condition, int limitMs, int stepMs = 2)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(stepMs);
    }
    return true;
}

QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

// The visible window whose title is exactly title, by xdotool; empty when there is none.
QString titledWindow(const QString& title)
{
    const QByteArray found = runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                  QStringLiteral("--name"),
                                                                  QLatin1Char('^') + title + QLatin1Char('$')});
    return QString::fromUtf8(found.split('\n').first()).trimmed();
}

// CPU seconds of all threads of a process, in nanoseconds from the scheduler's statistics
// (/proc/<pid>/task/*/schedstat); the clock-tick counts of /proc/<pid>/stat when those are missing.
double cpuSeconds(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    double total = 0;
    bool any = false;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (file.open(QIODevice::ReadOnly)) {
            total += file.readAll().split(' ').first().toDouble() / 1e9;
            any = true;
        }
    }
    if (any)
        return total;

    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // Fields after the command name in parentheses; utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// A "Vm..." line of /proc/<pid>/status, in MB.
double memoryMb(qint64 pid, const char* key)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Context switches of all threads, voluntary (the process going to sleep: one per wake-up) and
// involuntary (taken off the processor while running).
struct Switches
{
    qint64 voluntary = 0;
    qint64 involuntary = 0;
};
Switches contextSwitches(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    Switches total;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/status")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                total.voluntary += line.mid(24).trimmed().toLongLong();
            else if (line.startsWith("nonvoluntary_ctxt_switches:"))
                total.involuntary += line.mid(27).trimmed().toLongLong();
        }
    }
    return total;
}

// Proportional set size from /proc/<pid>/smaps_rollup, in MB.
double pssMb(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// An alarm file of count rows (see the top of this file), made once and copied into each start.
bool makeAlarmFile(const QString& path, int count, int lastRunSeconds)
{
    const AlarmDatabase database(path);
    if (!database.prepare())
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime lastRun = now.addSecs(-lastRunSeconds);
    {
        AlarmConnection connection(database);
        QSqlQuery query(connection.db());
        if (!query.exec(QStringLiteral("BEGIN")))
            return false;
        query.prepare(QStringLiteral("INSERT INTO Alarms (Description, Message, Frequency, Date, Time, Other) "
                                     "VALUES (?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < count; ++i) {
            const bool past = i % 2 == 0;
            const int frequency = past ? 0 : 1 + (i / 2) % 4;
            query.addBindValue(QStringLiteral("Alarm %1").arg(i));
            query.addBindValue(QStringLiteral("Message %1").arg(i));
            query.addBindValue(frequency);
            query.addBindValue(storedDate(lastRun.date().addDays(past ? -1 - i % 700 : i % 60)));
            // Minutes from 8 to 52 past the start's minute: nothing falls due while the runs are
            // measured (an alarm's message box would be measured with them).
            const int minute = (now.time().minute() + 8 + (i * 7) % 45) % 60;
            query.addBindValue(storedTime(QTime(i % 24, minute)));
            query.addBindValue(frequency == 1   ? QString::number(minute)
                               : frequency == 4 ? QString::number(i % 31 + 1)
                                                : QStringLiteral("0,1,1,1,1,1,0,"));
            if (!query.exec())
                return false;
        }
        if (!query.exec(QStringLiteral("COMMIT")))
            return false;
    }
    // Moved on as the program would have done when it last ran.
    FakeClock clock(lastRun);
    FakeSoundOutput sound;
    ClipPlayer player(sound);
    FakeMessageBoxes boxes;
    FakeShell shell;
    AlarmScheduler scheduler(database, clock, player, boxes, shell);
    return bool(scheduler.FindNextAlarm());
}

struct Started
{
    QTemporaryDir home;
    QProcess process;

    void start(const QString& program, const QString& alarmFile = QString())
    {
        if (!alarmFile.isEmpty()) {
            QDir().mkpath(home.filePath(QStringLiteral("data/Tellora")));
            QFile::copy(alarmFile, home.filePath(QStringLiteral("data/Tellora/Tellora Alarms.db")));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("HOME"), home.path());
        process.setProcessEnvironment(env);
        process.setProgram(program);
        process.start();
    }
    ~Started()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process.processId()), SIGTERM);
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// Idle CPU and memory of a program already running, after it has settled.
void measureIdle(const char* name, qint64 pid, int idleSeconds)
{
    QThread::sleep(3);
    const double before = cpuSeconds(pid);
    const Switches switchesBefore = contextSwitches(pid);
    QElapsedTimer clock;
    clock.start();
    QThread::sleep(unsigned(idleSeconds));
    const double cpu = cpuSeconds(pid) - before;
    const Switches after = contextSwitches(pid);
    const double seconds = double(clock.elapsed()) / 1000.0;
    std::printf("%s_wakeups_per_minute %.1f\n%s_involuntary_per_minute %.1f\n%s_pss_mb %.1f\n", name,
                double(after.voluntary - switchesBefore.voluntary) / seconds * 60.0, name,
                double(after.involuntary - switchesBefore.involuntary) / seconds * 60.0, name, pssMb(pid));
    std::printf("%s_idle_seconds %.1f\n%s_idle_cpu_seconds %.3f\n%s_idle_cpu_per_hour %.3f\n", name, seconds, name, cpu,
                name, cpu / seconds * 3600.0);
    std::printf("%s_rss_mb %.1f\n%s_rss_peak_mb %.1f\n", name, memoryMb(pid, "VmRSS:"), name, memoryMb(pid, "VmHWM:"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString tellora, peer;
    int starts = 5;
    int idleSeconds = 600;
    int rows = 0;
    int lastRunSeconds = 600;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--tellora"))
            tellora = args[i + 1];
        else if (args[i] == QLatin1String("--peer"))
            peer = args[i + 1];
        else if (args[i] == QLatin1String("--starts"))
            starts = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--idle-seconds"))
            idleSeconds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--last-run"))
            lastRunSeconds = args[i + 1].toInt();
    }
    Display display;
    if (tellora.isEmpty() || !display.ok()) {
        std::fprintf(stderr, "usage: bench-startup-idle --tellora PATH [--starts N] [--idle-seconds S] [--rows N] "
                             "[--last-run S] [--peer PATH]\n"
                             "(needs an X display with a tray host: run it under tests/system/with-desktop)\n");
        return 2;
    }

    QTemporaryDir alarmDir;
    QString alarmFile;
    if (rows > 0) {
        alarmFile = alarmDir.filePath(QStringLiteral("Tellora Alarms.db"));
        if (!makeAlarmFile(alarmFile, rows, lastRunSeconds)) {
            std::fprintf(stderr, "bench-startup-idle: cannot make an alarm file of %d rows\n", rows);
            return 1;
        }
    }
    std::printf("rows %d\nlast_run_seconds %d\n", rows, lastRunSeconds);

    std::vector<double> startMs;
    for (int i = 0; i < starts; ++i) {
        Started run;
        QElapsedTimer clock;
        clock.start();
        run.start(tellora, alarmFile);
        if (!waitUntil([&] { return display.find("tellora", true).has_value(); }, 60000)) {
            std::fprintf(stderr, "bench-startup-idle: start %d: no icon within 60 s\n", i + 1);
            return 1;
        }
        startMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(startMs.begin(), startMs.end());
    std::printf("start_to_icon_median_ms %.1f\nstart_to_icon_min_ms %.1f\nstart_to_icon_max_ms %.1f\nstarts %d\n",
                startMs[startMs.size() / 2], startMs.front(), startMs.back(), starts);
    std::fflush(stdout);

    {
        // Idle as a user leaves it: running with its icon, muted so no announcement falls into the period.
        Started run;
        run.start(tellora, alarmFile);
        std::optional<Found> icon;
        if (!waitUntil([&] { return (icon = display.find("tellora", true)).has_value(); }, 60000))
            return 1;
        const QString x = QString::number(icon->x + icon->width / 2), y = QString::number(icon->y + icon->height / 2);
        runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), x, y, QStringLiteral("click"), QStringLiteral("3")});
        const bool menu = waitUntil([&] { return display.find("tellora", false).has_value(); }, 30000, 20);
        bool muted = false;
        for (int attempt = 0; menu && !muted && attempt < 10; ++attempt) {
            runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("m")});
            muted = waitUntil([&] { return !display.find("tellora", false).has_value(); }, 3000, 20);
        }
        std::printf("tellora_muted %s\n", muted ? "yes" : "no");
        const qint64 pid = run.process.processId();
        if (idleSeconds > 0)
            measureIdle("tellora", pid, idleSeconds);
        else
            QThread::sleep(3);
        std::fflush(stdout);

        // Properties opened from the menu and turned to its Alarms tab, then closed with Escape.
        const double rssBefore = memoryMb(pid, "VmRSS:");
        // The menu may take the key only once it has the keyboard: the key is sent again until the
        // dialog comes, the menu opened again when it closed without one. The CPU counts from the
        // last key sent.
        double cpuBefore = cpuSeconds(pid);
        QString dialog;
        bool opened = false;
        for (int attempt = 0; !opened && attempt < 10; ++attempt) {
            if (!display.find("tellora", false).has_value()) {
                runTool(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), x, y, QStringLiteral("click"), QStringLiteral("3")});
                if (!waitUntil([&] { return display.find("tellora", false).has_value(); }, 30000, 20))
                    continue;
            }
            cpuBefore = cpuSeconds(pid);
            runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("p")});
            opened = waitUntil([&] { return !(dialog = titledWindow(QStringLiteral("Tellora Properties"))).isEmpty(); },
                               attempt < 9 ? 3000 : 60000, 20);
        }
        if (opened) {
            runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
            // A click on the first tab (General) gives the tab bar the keyboard; Alarms is three
            // tabs on (General, Advanced, Appearance, Alarms).
            runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), dialog,
                                                QStringLiteral("40"), QStringLiteral("24"), QStringLiteral("click"),
                                                QStringLiteral("1")});
            QThread::msleep(300);
            runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Right"), QStringLiteral("Right"),
                                                QStringLiteral("Right")});
            // Settled: what is left is the idle program's few milliseconds a minute.
            QThread::sleep(2);
            const double cpu = cpuSeconds(pid) - cpuBefore;
            std::printf("tellora_properties_open_cpu_ms %.1f\ntellora_rss_before_properties_mb %.1f\n"
                        "tellora_rss_properties_open_mb %.1f\ntellora_pss_properties_open_mb %.1f\n",
                        cpu * 1000.0, rssBefore, memoryMb(pid, "VmRSS:"), pssMb(pid));
            runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
            if (waitUntil([&] { return titledWindow(QStringLiteral("Tellora Properties")).isEmpty(); }, 30000, 50)) {
                QThread::sleep(2);
                std::printf("tellora_rss_properties_closed_mb %.1f\n", memoryMb(pid, "VmRSS:"));
            }
        } else {
            std::fprintf(stderr, "bench-startup-idle: the Properties dialog did not open\n");
        }
    }
    if (!peer.isEmpty()) {
        Started run;
        run.start(peer);
        if (run.process.waitForStarted(10000))
            measureIdle("peer", run.process.processId(), idleSeconds);
    }
    return 0;
}
