#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// Waits until condition holds, checking every 100 ms, for at most limitMs. Generous limits: the
// tests share a busy machine.
bool waitFor(const std::function<bool()>& condition, int limitMs = 30000);

// Runs a helper command to its end and returns its standard output (empty on failure).
QString runTool(const QString& program, const QStringList& arguments, int limitMs = 30000);

// Whether the private desktop of with-desktop is there (display, tray host, sound server).
bool desktopAvailable(QString* why);

// The real tellora, started with its own empty settings and data folders.
class TelloraUnderTest
{
public:
    TelloraUnderTest();
    ~TelloraUnderTest();

    QString configHome() const { return m_home.filePath(QStringLiteral("config")); }
    QString dataHome() const { return m_home.filePath(QStringLiteral("data")); }
    QString settingsFile() const { return configHome() + QStringLiteral("/Tellora/Tellora.ini"); }
    QString databaseFile() const { return dataHome() + QStringLiteral("/Tellora/Tellora Alarms.db"); }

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
    static constexpr int kRate = 44100;

private:
    QTemporaryDir m_dir;
    QProcess m_parec;
};

// A screenshot of the whole display.
QImage screenshot();
