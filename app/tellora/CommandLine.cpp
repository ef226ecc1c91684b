/*
 * Decides from the command line whether this start ends with an exit status or goes on to run the
 * clock. A command is put to the running program first, and what comes back, by bus or by channel,
 * becomes one Answer whose Outcome picks the output and the status. When nothing is running, this
 * process speaks the time or reads the next alarm with objects of its own, counts quit as done and
 * refuses mute and unmute. A plain second start goes through showRunningProgram, which uses the
 * channel alone.
 */
#include "CommandLine.h"

#include "app/CompanionOptions.h"

#include "InstanceChannel.h"
#include "RemoteControl.h"
#include "SingleInstance.h"

#include "alarms/core/AlarmDatabase.h"
#include "alarms/core/AlarmScheduler.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/MessageBoxes.h"
#include "platform/real/PulseSoundOutput.h"
#include "platform/Shell.h"
#include "settings/Options.h"
#include "settings/SettingsStore.h"
#include "speech/ClipPlayer.h"
#include "speech/Composer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QTextStream>

namespace {

// The running program may be busy for a while: an announcement or an alarm's sound holds it.
constexpr int kAnswerLimitMs = 60000;

// NotRunning means no live process holds the lock, and it alone lets a command be carried out in
// this process. NoAnswer means the lock is held but the channel gave no usable reply.
enum class Outcome { Done, Failed, NotRunning, NoAnswer };

struct Answer
{
    Outcome outcome = Outcome::NotRunning;
    // For Done, the command's result, empty when it has none; for Failed, the line to show the
    // user.
    QByteArray text;
};

void printError(const QString& line)
{
    // The line is an argument of "%s", so a percent sign in it is printed as it is.
    qCWarning(lcProgram, "%s", qUtf8Printable(line));
}

// Whether a session bus can be there: its address is in the environment, or its socket is in the
// runtime folder. Without either, Qt's bus connection has the D-Bus library start a process to
// look for one on the display, which costs milliseconds; a running clock is reached through its
// channel then.
bool sessionBusMayBeThere()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

// The command over the session bus, when the running program owns its name there.
std::optional<Answer> askOverBus(const QByteArray& command)
{
    // Each nullopt in this function means only that the bus settled nothing; ask then tries the
    // channel.
    if (!sessionBusMayBeThere())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The connection is tested first because a bus that is not connected has no interface object
    // to ask.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QString::fromLatin1(kBusName)))
        return std::nullopt;
    QDBusMessage call;
    // The next alarm is a property on the bus, not a method, so it is read with the standard Get
    // call, which takes the interface and the property's name.
    if (command == "next-alarm") {
        call = QDBusMessage::createMethodCall(QString::fromLatin1(kBusName), QString::fromLatin1(kBusPath),
                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"));
        call << QString::fromLatin1(kBusInterface) << QStringLiteral("NextAlarm");
    } else {
        // Whatever is not named here becomes Quit, so a command added to the table in
        // runCommandLine needs its own branch, or it would end the running clock.
        const QString method = command == "say-time" ? QStringLiteral("SayTime")
                               : command == "mute"   ? QStringLiteral("Mute")
                               : command == "unmute" ? QStringLiteral("Unmute")
                                                     : QStringLiteral("Quit");
        call = QDBusMessage::createMethodCall(QString::fromLatin1(kBusName), QString::fromLatin1(kBusPath),
                                              QString::fromLatin1(kBusInterface), method);
    }
    const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerLimitMs);
    // The program took the request and found no way to be heard. That is a final answer: returning
    // nullopt would send the same request again through the channel.
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String(kNoSoundServerError))
        return Answer{Outcome::Failed, QByteArray(kNoSoundServerLine)};
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt; // the channel below may still reach it
    Answer answer{Outcome::Done, {}};
    // Get wraps the value in a D-Bus variant, so it is unwrapped twice before it is text. Empty
    // text means there is no next alarm.
    if (command == "next-alarm" && !reply.arguments().isEmpty())
        answer.text = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toString().toUtf8();
    return answer;
}

// A bus call that times out counts as no answer, and the channel then waits with a limit of its
// own, so a very busy program can hold a command for two limits, 120 seconds.
Answer ask(const QByteArray& command)
{
    if (std::optional<Answer> answer = askOverBus(command))
        return *answer;
    // The lock is looked at before the channel because askRunningInstance keeps trying to connect
    // for up to ten seconds, which a command given with no clock running would otherwise wait out.
    if (!SingleInstance::runningOwner())
        return {Outcome::NotRunning, {}};
    QByteArray failure;
    // failure is filled only by a reply that starts with "failed"; a timeout, another user's
    // socket or the reply "unknown" leaves it empty and ends as NoAnswer.
    if (std::optional<QByteArray> text =
            askRunningInstance(SingleInstance::socketPath(), command, kAnswerLimitMs, &failure))
        return {Outcome::Done, *text};
    if (!failure.isEmpty())
        return {Outcome::Failed, failure};
    return {Outcome::NoAnswer, {}};
}

// Speaking with no program running: the program's own composer, clips and sound output, with the
// user's settings, and nothing else (no icon, no window, no lock).
int sayTimeHere()
{
    // The connection that finds the server plays the sentence.
    PulseSoundOutput sound;
    if (!sound.reachServer()) {
        printError(QString::fromLatin1(kNoSoundServerLine));
        return 1;
    }
    SettingsStore store;
    const OptionState options = LoadOptions(store).options;
    SystemClock clock;
    ClipPlayer player(sound);
    Composer composer(options, store, clock, player);
    composer.AnnounceTime();
    sound.close();
    return 0;
}

// Finding the next alarm with no program running touches nothing but the alarm file.
class Inert final : public MessageBoxes, public Shell, public SoundOutput
{
public:
    void inform(const QString&, const QString&, Icon) override {}
    // Answer here is the type inherited from a base class, not the struct above, which has no Ok.
    Answer ask(QWidget*, const QString&, const QString&) override { return Answer::Ok; }
    bool open(const QString&, const QString&) override { return false; }
    bool runCommandLine(const QString&) override { return false; }
    void play(const QByteArray&) override {}
    void playFile(const QString&) override {}
};

int nextAlarmHere()
{
    AlarmDatabase database(AlarmDatabase::defaultPath());
    Inert inert;
    SystemClock clock;
    ClipPlayer player(inert);
    // One Inert object fills three roles: the player's sound output and the scheduler's message
    // boxes and shell.
    AlarmScheduler scheduler(database, clock, player, inert, inert);
    DbStatus status = database.prepare();
    // The search runs only on a database that was prepared; status keeps the message of whichever
    // step failed first.
    if (status)
        status = scheduler.FindNextAlarm();
    if (!status) {
        printError(status.message());
        return 1;
    }
    // The same formatting as RemoteControl::nextAlarm, so a script reads one format whether or not
    // the clock runs.
    const QString text =
        nextAlarmText(scheduler.nextAlarm().NextAlarmDescription, scheduler.nextAlarmMoment());
    if (!text.isEmpty())
        QTextStream(stdout) << text << '\n';
    return 0;
}

} // namespace

std::optional<int> runCommandLine(int argc, char* argv[], bool* startedAtLogin)
{
    // Lives only for this call: Qt allows one application object at a time, and after nullopt the
    // tray program needs its own.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tellora"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tellora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TELLORA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tellora, the talking clock in the notification area. Without options it starts the clock, or "
        "brings the running one's Properties to the front."));
    const HelpAndVersion standard(parser);
    const QCommandLineOption& help = standard.help;
    const QCommandLineOption& version = standard.version;
    const QCommandLineOption sayTime(
        QStringLiteral("say-time"),
        QStringLiteral("Speak the time now (the running clock, else this command)."));
    const QCommandLineOption mute(QStringLiteral("mute"), QStringLiteral("Mute the interval announcements."));
    const QCommandLineOption unmute(QStringLiteral("unmute"),
                                    QStringLiteral("Unmute the interval announcements."));
    const QCommandLineOption quit(QStringLiteral("quit"), QStringLiteral("End the running clock."));
    const QCommandLineOption nextAlarm(
        QStringLiteral("next-alarm"),
        QStringLiteral("Print the next alarm's description, a tab and its moment in ISO 8601 with its UTC "
                       "offset (2026-12-24T09:30:00+01:00); nothing when none."));
    const QCommandLineOption autostart(
        QStringLiteral("autostart"),
        QStringLiteral(
            "Start the clock as the session does at login: wait for the panel's notification area."));
    parser.addOptions({sayTime, mute, unmute, quit, nextAlarm, autostart});

    QString usage = parser.helpText();
    // The help text names the program by the path it was started with, such as /usr/bin/tellora;
    // the usage shows the plain name instead.
    usage.replace(QCoreApplication::arguments().constFirst(), QStringLiteral("tellora"));
    // Status 2 marks a wrong command line, apart from status 1 for a command that failed.
    auto fail = [&usage](const QString& line) {
        printError(line);
        QTextStream(stderr) << usage;
        return 2;
    };
    // parse reports an error and returns, where process would end the program itself. Errors are
    // checked before --help, so "tellora --help extra" gives status 2.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    if (parser.isSet(help)) {
        QTextStream(stdout) << usage;
        return 0;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << "tellora " << QCoreApplication::applicationVersion() << '\n' << kLicenceNotice;
        return 0;
    }

    // These names are also the words sent over the channel and compared in askOverBus and
    // RemoteControl::onCommand, so they must change together.
    const QList<std::pair<QCommandLineOption, QByteArray>> commands{
        {sayTime, "say-time"}, {mute, "mute"}, {unmute, "unmute"}, {quit, "quit"}, {nextAlarm, "next-alarm"}};
    QList<QByteArray> asked;
    for (const auto& [option, name] : commands)
        if (parser.isSet(option))
            asked.append(name);
    // --autostart counts as a command here although it is not in the table: --mute --autostart
    // makes 1 + 1 = 2 and is refused, while --mute given twice counts once.
    if (asked.size() + (parser.isSet(autostart) ? 1 : 0) > 1)
        return fail(QStringLiteral("give one command at a time"));
    if (asked.isEmpty()) {
        // Written only on the way to nullopt; with any exit status the caller's value stays as it
        // was.
        if (startedAtLogin)
            *startedAtLogin = parser.isSet(autostart);
        return std::nullopt;
    }

    const QByteArray command = asked.first();
    // On a busy machine Qt's D-Bus thread can print warnings of its own while the connection is
    // set up ("Trying to construct an instance of an invalid type"); a script reading a command's
    // standard error gets the command's own line alone.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
    const Answer answer = ask(command);
    switch (answer.outcome) {
    case Outcome::Done:
        // With no next alarm nothing is printed, not even an empty line, and the status is still
        // 0.
        if (command == "next-alarm" && !answer.text.isEmpty())
            QTextStream(stdout) << QString::fromUtf8(answer.text) << '\n';
        return 0;
    case Outcome::Failed:
        printError(QString::fromUtf8(answer.text.trimmed()));
        return 1;
    case Outcome::NoAnswer:
        printError(QStringLiteral("the running Tellora does not answer"));
        return 1;
    case Outcome::NotRunning:
        break;
    }
    if (command == "say-time")
        return sayTimeHere();
    if (command == "next-alarm")
        return nextAlarmHere();
    if (command == "quit")
        return 0; // nothing runs: what was asked for holds already
    // Only mute and unmute get this far.
    printError(QStringLiteral("Tellora is not running"));
    return 1;
}

int showRunningProgram()
{
    // Qt keeps references to argc and argv, so they are declared before the application object and
    // outlive it.
    int argc = 1;
    char name[] = "tellora";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QByteArray request = propertiesRequest(qgetenv("XDG_ACTIVATION_TOKEN"));
    // An "ok" with no text is an empty reply, not nullopt, so it counts as success.
    if (!askRunningInstance(SingleInstance::socketPath(), request, kAnswerLimitMs)) {
        printError(QStringLiteral("Tellora is running but does not answer"));
        return 1;
    }
    return 0;
}
