#pragma once

#include "InstanceChannel.h"

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class Program;

inline constexpr char kBusName[] = "org.tellora.Tellora";
inline constexpr char kBusPath[] = "/org/tellora/Tellora";
inline constexpr char kBusInterface[] = "org.tellora.Tellora";
inline constexpr char kNoSoundServerError[] = "org.tellora.Tellora.Error.NoSoundServer";
// What a command that would speak says when nothing can be heard.
inline constexpr char kNoSoundServerLine[] =
    "no sound server to speak through (PipeWire or PulseAudio is not running)";

// How the running program is driven from outside: the instance channel (later starts of tellora,
// its command line) and, when there is a session bus, the same commands under a well-known name
// for shortcut daemons and scripts. Every command does what its tray counterpart does.
class RemoteControl final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tellora.Tellora")
    Q_PROPERTY(bool Muted READ muted SCRIPTABLE true)
    Q_PROPERTY(QString NextAlarm READ nextAlarm SCRIPTABLE true)

public:
    // reachSoundServer answers whether the time can be heard now; by default a connection is
    // made to ask and closed again. The program passes its own sound output's, whose connection
    // then carries the announcement that follows.
    explicit RemoteControl(Program& program, std::function<bool()> reachSoundServer = {});

    // Listens on the channel at socketPath and takes the bus name when a session bus is there.
    // Either may fail; the program then simply runs without it. Say-time requests that come while
    // the time is being spoken are joined into one further announcement.
    void start(const QString& socketPath);

    bool muted() const;
    // The next alarm's description, a tab and its moment in ISO 8601 with its offset
    // (nextAlarmText); empty when there is none.
    QString nextAlarm() const;

public slots:
    Q_SCRIPTABLE void SayTime();
    Q_SCRIPTABLE void Mute();
    Q_SCRIPTABLE void Unmute();
    Q_SCRIPTABLE void Quit();

private:
    std::optional<InstanceReply> onCommand(const QByteArray& request);
    // Whether the time can be spoken now; the click goes through either way, so the program
    // itself tells the user once what is missing.
    bool sayTimeHeard();
    void propertyChanged(const QString& name, const QVariant& value);
    void checkNextAlarm();
    void speakWaitingRequest();

    Program& m_program;
    std::function<bool()> m_reachSoundServer;
    InstanceServer m_channel;
    bool m_onBus = false;
    QString m_lastNextAlarm;
    // A say-time request waits to be spoken; its announcement is queued.
    bool m_sayTimeWaiting = false;
    bool m_sayTimeQueued = false;
};
