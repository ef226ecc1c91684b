#pragma once

#include <QDateTime>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <utility>

// Waits until condition holds, checking every 100 ms, for at most limitMs. Generous limits: the
// tests share a busy machine.
bool waitFor(const std::function<bool()>& condition, int limitMs = 30000);

// Runs a helper command to its end and returns its standard output (empty on failure).
QString runTool(const QString& program, const QStringList& arguments, int limitMs = 30000);

// Whether the private desktop of with-desktop is there (display, tray host, sound server).
bool desktopAvailable(QString* why);

// The single-instance folder (TELLORA_INSTANCE_DIR) every program a test starts is given:
// with-desktop's, or else a temporary one of this test process, put into its environment on first use.
QString privateInstanceFolder();

// The real tellora, started with its own empty settings and data folders and the instance folder above.
class TelloraUnderTest
{
public:
    TelloraUnderTest();
    ~TelloraUnderTest();

    QString configHome() const { return m_home.filePath(QStringLiteral("config")); }
    QString dataHome() const { return m_home.filePath(QStringLiteral("data")); }
    QString settingsFile() const { return configHome() + QStringLiteral("/Tellora/Tellora.ini"); }
    QString databaseFile() const { return dataHome() + QStringLiteral("/Tellora/Tellora Alarms.db"); }

    // extraEnvironment: NAME=value entries; a bare NAME removes that variable.
    bool start(const QStringList& extraEnvironment = {});
    QProcess& process() { return m_process; }
    bool waitForExit(int limitMs = 30000);

    // The window of the tray icon, found by its class; 0 when there is none.
    qulonglong iconWindow() const;
    QRect iconGeometry() const;
    bool waitForIcon(int limitMs = 30000);
    bool waitForNoIcon(int limitMs = 30000);
    // Clicks the icon with button 1 (left) or 3 (right).
    bool clickIcon(int button);
    // The open tray menu: a visible window of the program that is not the icon; 0 when none.
    qulonglong menuWindow() const;
    QString standardError();

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_stderr;
};

// Records the null sink's monitor to a raw s16le 44.1 kHz stereo file while it runs.
class SinkRecorder
{
public:
    SinkRecorder();
    ~SinkRecorder();
    bool start();
    // Stops the recording and returns its samples mixed to mono, as floats in -1..1.
    QList<float> stop();
    // What has been recorded so far, mixed to mono, while the recording goes on.
    QList<float> peek() const;
    // From now on stop() and peek() leave out what has been recorded so far.
    void forgetSoFar();
    static constexpr int kRate = 44100;

private:
    QTemporaryDir m_dir;
    QProcess m_parec;
    qsizetype m_forgottenFrames = 0;
};

// A visible window of the program other than its icon and the ones given (the open tray menu,
// a new dialog); 0 when there is none.
qulonglong otherWindow(const TelloraUnderTest& tellora, const QList<qulonglong>& known);

// A screenshot of the whole display.
QImage screenshot();

// Saves a screenshot of the display as name (a .png file) into the folder named by
// TELLORA_SHOTS_DIR, for people to look at; does nothing when the variable is unset.
void saveScreenshot(const QString& name);

// The visible window whose title is exactly title; 0 when there is none.
qulonglong windowByTitle(const QString& title);

// Writes keys of section Options into the settings file, as the Properties dialog stores them.
bool writeSettings(const QString& iniFile, const QList<std::pair<QString, QString>>& options);

// A wall clock shifted by a number of seconds for the program under test only (libfaketime,
// preloaded). The shift is read from a file, so it can be changed while the program runs; the
// program sees a change within about a second.
class ShiftedClock
{
public:
    ShiftedClock();
    // Whether libfaketime is installed.
    bool available() const { return !m_library.isEmpty(); }
    // The environment that puts the program on this clock.
    QStringList environment() const;
    bool setShift(qint64 seconds);
    qint64 shift() const { return m_shift; }
    // The time the program sees now.
    QDateTime now() const;
    // The shift that makes the program's clock read target at the moment the change is seen,
    // counting leadMs from now for the program to pick it up.
    static qint64 shiftTo(const QDateTime& target, int leadMs = 0);

private:
    QTemporaryDir m_dir;
    QString m_library;
    qint64 m_shift = 0;
};
