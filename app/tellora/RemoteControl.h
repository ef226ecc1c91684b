#pragma once

#include "InstanceChannel.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class Program;

inline constexpr char kBusName[] = "org.tellora.Tellora";
inline constexpr char kBusPath[] = "/org/tellora/Tellora";
inline constexpr char kBusInterface[] = "org.tellora.Tellora";

// How the running program is driven from outside: the instance channel (later starts of tellora,
// its command line) and, when there is a session bus, the same commands under a well-known name
// for shortcut daemons and scripts. Every command does what its tray counterpart does.
class RemoteControl final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tellora.Tellora")
    Q_PROPERTY(bool Muted READ muted SCRIPTABLE true)
    Q_PROPERTY(QString NextAlarm READ nextAlarm SCRIPTABLE true)

public:
    explicit RemoteControl(Program& program);

    // Listens on the channel at socketPath and takes the bus name when a session bus is there.
    // Either may fail; the program then simply runs without it. Say-time requests that come while
    // the time is being spoken are joined into one further announcement.
    void start(const QString& socketPath);

    bool muted() const;
    // The next alarm's description, a tab and its moment in the "General Date" form; empty when
    // there is none.
    QString nextAlarm() const;

public slots:
    Q_SCRIPTABLE void SayTime();
    Q_SCRIPTABLE void Mute();
    Q_SCRIPTABLE void Unmute();
    Q_SCRIPTABLE void Quit();

private:
    std::optional<QByteArray> onCommand(const QByteArray& command);
    void propertyChanged(const QString& name, const QVariant& value);
    void checkNextAlarm();
    void speakWaitingRequest();

    Program& m_program;
    InstanceServer m_channel;
    bool m_onBus = false;
    QString m_lastNextAlarm;
    // A say-time request waits to be spoken; its announcement is queued.
    bool m_sayTimeWaiting = false;
    bool m_sayTimeQueued = false;
};

// The next-alarm text of RemoteControl::nextAlarm for a description and a moment (invalid: none).
QString nextAlarmText(const QString& description, const QDateTime& moment);
