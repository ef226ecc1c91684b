#include "RemoteControl.h"

#include "alarms/core/AlarmScheduler.h"
#include "SoundServer.h"

#include "platform/NamedFormats.h"
#include "platform/tray/TrayService.h"
#include "program/Program.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

RemoteControl::RemoteControl(Program& program, std::function<bool()> reachSoundServer)
    : m_program(program),
      m_reachSoundServer(reachSoundServer ? std::move(reachSoundServer) : soundServerReachable),
      m_channel([this](const QByteArray& command) { return onCommand(command); })
{
}

void RemoteControl::start(const QString& socketPath)
{
    if (!socketPath.isEmpty())
        m_channel.listen(socketPath);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &RemoteControl::speakWaitingRequest);

    m_lastNextAlarm = nextAlarm();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    if (!bus.registerObject(QString::fromLatin1(kBusPath), this,
                            QDBusConnection::ExportScriptableSlots |
                                QDBusConnection::ExportScriptableProperties))
        return;
    if (!bus.registerService(QString::fromLatin1(kBusName))) {
        bus.unregisterObject(QString::fromLatin1(kBusPath));
        return;
    }
    m_onBus = true;
    connect(m_program.mnuCmdMute(), &QAction::toggled, this,
            [this](bool checked) { propertyChanged(QStringLiteral("Muted"), checked); });
    // The next alarm moves in many places (a fired alarm, the Properties dialog); looking once
    // whenever the event loop is about to sleep costs a string comparison and adds no wake-up.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &RemoteControl::checkNextAlarm);
}

bool RemoteControl::muted() const
{
    return m_program.options().Muted;
}

QString RemoteControl::nextAlarm() const
{
    return nextAlarmText(m_program.nextAlarmDescription(), m_program.scheduler().nextAlarmMoment());
}

void RemoteControl::SayTime()
{
    if (!sayTimeHeard() && calledFromDBus())
        sendErrorReply(QString::fromLatin1(kNoSoundServerError), QString::fromLatin1(kNoSoundServerLine));
}

bool RemoteControl::sayTimeHeard()
{
    // Joined with any request not yet spoken; speakWaitingRequest speaks it.
    m_sayTimeWaiting = true;
    return m_reachSoundServer();
}

void RemoteControl::speakWaitingRequest()
{
    // Called as the event loop is about to sleep: every request that came while the time was being
    // spoken (the thread is held then, so they are all read after it) has been handled by now and
    // joined into this one. Clicks on the icon come another way and are never joined.
    if (!m_sayTimeWaiting || m_sayTimeQueued)
        return;
    m_sayTimeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_sayTimeQueued = false;
            m_sayTimeWaiting = false;
            // The same message a left click on the icon gives, through the hook.
            TrayMessageEvent click(WindowMessage::TrayCallback, 1, TrayMouse::LeftButtonUp);
            QCoreApplication::sendEvent(m_program.mainForm(), &click);
        },
        Qt::QueuedConnection);
}

void RemoteControl::Mute()
{
    // As the menu item does it: the check mark flips and the handler follows it.
    if (!m_program.mnuCmdMute()->isChecked())
        m_program.mnuCmdMute()->trigger();
}

void RemoteControl::Unmute()
{
    if (m_program.mnuCmdMute()->isChecked())
        m_program.mnuCmdMute()->trigger();
}

void RemoteControl::Quit()
{
    // After the reply has gone out: ending closes the windows and the event loop.
    QTimer::singleShot(0, &m_program, [this] { m_program.mnuCmdExit_Click(); });
}

std::optional<InstanceReply> RemoteControl::onCommand(const QByteArray& request)
{
    const qsizetype space = request.indexOf(' ');
    const QByteArray command = space < 0 ? request : request.left(space);
    const QByteArray argument = space < 0 ? QByteArray() : request.mid(space + 1);
    if (command == "properties") {
        // The argument is the later start's activation token, if its launcher gave one. The
        // dialog runs a nested loop: open it after this request has been answered.
        QTimer::singleShot(0, &m_program, [this, argument] { m_program.showPropertiesFromOutside(argument); });
        return QByteArray();
    }
    if (!argument.isEmpty())
        return std::nullopt;
    if (command == "say-time") {
        if (!sayTimeHeard())
            return InstanceReply::failure(kNoSoundServerLine);
        return QByteArray();
    }
    if (command == "mute") {
        Mute();
        return QByteArray();
    }
    if (command == "unmute") {
        Unmute();
        return QByteArray();
    }
    if (command == "quit") {
        Quit();
        return QByteArray();
    }
    if (command == "next-alarm")
        return nextAlarm().toUtf8();
    return std::nullopt;
}

void RemoteControl::propertyChanged(const QString& name, const QVariant& value)
{
    if (!m_onBus)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kBusPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(kBusInterface) << QVariantMap{{name, value}} << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

void RemoteControl::checkNextAlarm()
{
    const QString now = nextAlarm();
    if (now == m_lastNextAlarm)
        return;
    m_lastNextAlarm = now;
    propertyChanged(QStringLiteral("NextAlarm"), now);
}
