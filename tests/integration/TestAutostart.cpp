/*
 * Checks how switching login autostart on and off changes the desktop entry on disk, what counts
 * as on, and how a program path survives being encoded into that entry. Before each test the
 * environment is pointed at a fresh temporary folder, so the autostart functions work there and
 * not in the user's real configuration. Tests call those functions or plant an entry by hand, then
 * compare the reported state with the file's text. A small parser and decoder read the text back
 * without the program's encoder, so an encoding mistake cannot cancel itself out. Where
 * desktop-file-validate is installed, it judges finished entries too.
 */
#include "settings/Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The login autostart entry, on a temporary XDG_CONFIG_HOME and XDG_CONFIG_DIRS.
class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void entryPathFollowsXdgConfigHome_data();
    void entryPathFollowsXdgConfigHome();
    void onWritesAValidEntryStartingThisProgram();
    void offRemovesTheEntry();
    void choiceStaysOutOfTheSettingsFile();
    void entryTurnedOffByTheDesktopCountsAsOff_data();
    void entryTurnedOffByTheDesktopCountsAsOff();
    void systemWideEntryIsOverriddenWhenTurnedOff();
    void earlierEntryGetsTheLoginOption_data();
    void earlierEntryGetsTheLoginOption();
    void unwritableFolderReportsFailure();
    void execArgumentRoundTrips_data();
    void execArgumentRoundTrips();

private:
    QString entryText() const;
    bool desktopFileValid(const QString& path, QString* output) const;

    // Replaced in init(), so no test or data row sees entries left by the one before.
    std::unique_ptr<QTemporaryDir> m_dir;
    // HOME as it was before the test, since one test points it into the temporary folder.
    QByteArray m_savedHome;
};

namespace {

// What a launcher does with one Exec= argument: string escapes first, then the quoting rule,
// then the %% field code. Written from the desktop entry rules, independently of the encoder.
// The escapes every string value has (\s, \n, \t, \r, \\); TryExec= has no more than these.
QString unescapeString(const QString& value)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and falls through to be kept as
        // it is.
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            // Stepping over the escaped character here keeps it from starting an escape of its
            // own: two backslashes followed by n give one backslash and an n, not a newline.
            const QChar next = value[++i];
            if (next == QLatin1Char('s'))
                unescaped += QLatin1Char(' ');
            else if (next == QLatin1Char('n'))
                unescaped += QLatin1Char('\n');
            else if (next == QLatin1Char('t'))
                unescaped += QLatin1Char('\t');
            else if (next == QLatin1Char('r'))
                unescaped += QLatin1Char('\r');
            else
                unescaped += next;
        } else {
            unescaped += value[i];
        }
    }
    return unescaped;
}

// Undoes the layers in the reverse order of encoding. For the path /home/a$b/tellora the file
// holds two backslashes before the dollar; the string layer leaves one, and the quoting layer
// drops that one. Malformed input yields a text in angle brackets, so that a failing comparison
// shows the reason.
QString decodeExecArgument(const QString& value)
{
    const QString unescaped = unescapeString(value);
    QString argument;
    if (unescaped.startsWith(QLatin1Char('"'))) {
        // The size check catches a single double quote, which both starts and ends the text and so
        // would pass as a closed pair.
        if (!unescaped.endsWith(QLatin1Char('"')) || unescaped.size() < 2)
            return QStringLiteral("<unterminated quote>");
        const QString inner = unescaped.mid(1, unescaped.size() - 2);
        for (qsizetype i = 0; i < inner.size(); ++i) {
            // Skips the backslash so that the append below takes the escaped character. A
            // backslash before any other character is kept literally.
            if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size()
                && QStringLiteral("\"`$\\").contains(inner[i + 1]))
                ++i;
            else if (inner[i] == QLatin1Char('"') || inner[i] == QLatin1Char('`') || inner[i] == QLatin1Char('$'))
                return QStringLiteral("<unescaped %1 inside quotes>").arg(inner[i]);
            argument += inner[i];
        }
    } else {
        for (const QChar c : unescaped) {
            // These characters need quotes around the argument. The percent sign is not among
            // them, so /srv/100%%/tellora is accepted unquoted.
            if (QStringLiteral(" \t\n\"'\\><~|&;$*?#()`").contains(c))
                return QStringLiteral("<reserved %1 outside quotes>").arg(c);
        }
        argument = unescaped;
    }
    QString expanded;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument[i] == QLatin1Char('%')) {
            // A doubled percent stands for one, as in 100%% giving 100%. A single one would be
            // expanded by the launcher, so it cannot be part of a plain path.
            if (i + 1 >= argument.size() || argument[i + 1] != QLatin1Char('%'))
                return QStringLiteral("<field code>");
            ++i;
        }
        expanded += argument[i];
    }
    return expanded;
}

// Returns the raw, still escaped value of the first line with this key, whatever group it is in,
// or a null string when there is none. Splitting at newlines is enough because a newline within a
// value is written as an escape.
QString keyValue(const QString& text, const QString& key)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

QString execLine(const QString& text)
{
    return keyValue(text, QStringLiteral("Exec"));
}

} // namespace

// Neither folder is created here: setAutostart() has to cope with a missing one, and tests that
// plant files make their own. The autostart functions must look at the environment on every call,
// because the folder changes from test to test.
void TestAutostart::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_savedHome = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", m_dir->filePath(QStringLiteral("system")).toUtf8());
}

void TestAutostart::cleanup()
{
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_DIRS");
    qputenv("HOME", m_savedHome);
    m_dir.reset();
}

// Reads the user's own entry, never a system-wide one. An absent file gives an empty text.
QString TestAutostart::entryText() const
{
    QFile file(autostartFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// False also when the tool cannot be started or takes longer than 30 seconds; output is then left
// untouched.
bool TestAutostart::desktopFileValid(const QString& path, QString* output) const
{
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    if (!validate.waitForFinished(30000))
        return false;
    *output = QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0;
}

void TestAutostart::entryPathFollowsXdgConfigHome_data()
{
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("expected");
    QTest::newRow("set") << QStringLiteral("/tmp/somewhere") << QStringLiteral("/tmp/somewhere/autostart/tellora.desktop");
    // A null string stands for "unset" and is told apart from a value by isNull() in the test.
    QTest::newRow("unset") << QString() << QStringLiteral("<home>/.config/autostart/tellora.desktop");
    QTest::newRow("relative, ignored") << QStringLiteral("rel/dir")
                                       << QStringLiteral("<home>/.config/autostart/tellora.desktop");
}

void TestAutostart::entryPathFollowsXdgConfigHome()
{
    QFETCH(QString, configHome);
    QFETCH(QString, expected);
    // The folder need not exist, since only the path is computed. HOME is moved so that the
    // fallback has a known result.
    const QString home = m_dir->filePath(QStringLiteral("home"));
    qputenv("HOME", home.toUtf8());
    if (configHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    QCOMPARE(autostartFilePath(), expected.replace(QLatin1String("<home>"), home));
}

void TestAutostart::onWritesAValidEntryStartingThisProgram()
{
    QVERIFY(!autostartEnabled());
    QString error;
    QVERIFY2(setAutostart(true, &error), qPrintable(error));
    QVERIFY(autostartEnabled());
    QCOMPARE(autostartFilePath(), m_dir->filePath(QStringLiteral("config/autostart/tellora.desktop")));

    const QString text = entryText();
    // The group header must be the very first line. The checks after it include the newline on
    // both sides, so that they match whole lines only.
    QVERIFY(text.startsWith(QLatin1String("[Desktop Entry]\n")));
    QVERIFY(text.contains(QLatin1String("\nType=Application\n")));
    QVERIFY(text.contains(QLatin1String("\nHidden=false\n")));
    // This program, told that the session starts it (it then waits for a panel that comes late).
    const QString exec = execLine(text);
    // The option must stay outside the encoded program path; chopping its 12 characters, blank
    // included, leaves just the argument to decode.
    QVERIFY(exec.endsWith(QLatin1String(" --autostart")));
    QCOMPARE(decodeExecArgument(exec.chopped(int(qstrlen(" --autostart")))), QCoreApplication::applicationFilePath());
    // The desktop skips the entry once this file is gone.
    QCOMPARE(unescapeString(keyValue(text, QStringLiteral("TryExec"))), QCoreApplication::applicationFilePath());

    // Turning it on twice keeps one good entry.
    QVERIFY(setAutostart(true, &error));
    // Equal text shows that the second call neither appends to the file nor alters it.
    QCOMPARE(entryText(), text);

    // Placed last, so that everything above has been checked even where the tool is absent.
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
    QString output;
    QVERIFY2(desktopFileValid(autostartFilePath(), &output), qPrintable(output));
}

void TestAutostart::offRemovesTheEntry()
{
    QString error;
    // Off when it was never on is no failure.
    QVERIFY2(setAutostart(false, &error), qPrintable(error));
    QVERIFY(setAutostart(true, &error));
    QVERIFY(QFile::exists(autostartFilePath()));
    QVERIFY2(setAutostart(false, &error), qPrintable(error));
    // With no system-wide entry to override, off deletes the file instead of writing one marked as
    // hidden.
    QVERIFY(!QFile::exists(autostartFilePath()));
    QVERIFY(!autostartEnabled());
}

void TestAutostart::choiceStaysOutOfTheSettingsFile()
{
    const QString settings = m_dir->filePath(QStringLiteral("config/Tellora/Tellora.ini"));
    QVERIFY(setAutostart(true, nullptr));
    QVERIFY(setAutostart(false, nullptr));
    QVERIFY(setAutostart(true, nullptr));
    QVERIFY(!QFile::exists(settings));
    // Listing the whole folder also catches a settings file under some other name.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("config"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("autostart")});
}

void TestAutostart::entryTurnedOffByTheDesktopCountsAsOff_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Hidden=true") << QStringLiteral("Hidden=false") << QStringLiteral("Hidden=true") << false;
    QTest::newRow("GNOME switch off") << QStringLiteral("X-GNOME-Autostart-enabled=true")
                                      << QStringLiteral("X-GNOME-Autostart-enabled=false") << false;
    // Puts a hidden key into a second group, where it must not switch off the main entry.
    QTest::newRow("Hidden=true in another group")
        << QStringLiteral("X-GNOME-Autostart-enabled=true")
        << QStringLiteral("X-GNOME-Autostart-enabled=true\n[Desktop Action Speak]\nHidden=true") << true;
}

void TestAutostart::entryTurnedOffByTheDesktopCountsAsOff()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, enabled);
    QVERIFY(setAutostart(true, nullptr));
    QString text = entryText();
    // Without this check a key missing from the entry would leave the text unchanged, and the row
    // that expects "on" would pass without testing anything.
    QVERIFY(text.contains(from));
    text.replace(from, to);
    QFile file(autostartFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();
    QCOMPARE(autostartEnabled(), enabled);

    // Turning it on again from the program wins over the desktop's switch.
    QVERIFY(setAutostart(true, nullptr));
    QVERIFY(autostartEnabled());
}

void TestAutostart::earlierEntryGetsTheLoginOption_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("rewritten");
    // Encoded the way the program writes it, so the rows still match when the test binary's own
    // path holds blanks or other special characters.
    const QString program = desktopExecArgument(QCoreApplication::applicationFilePath());
    // As the earlier version wrote it: this program alone.
    QTest::newRow("earlier entry, on") << program << QString() << true;
    // An entry the user switched off is left untouched, not just kept off.
    QTest::newRow("earlier entry, off") << program << QStringLiteral("Hidden=true\n") << false;
    // The user's own choices stay.
    QTest::newRow("other arguments") << program + QStringLiteral(" --mute") << QString() << false;
    QTest::newRow("another program") << QStringLiteral("/opt/elsewhere/tellora") << QString() << false;
    QTest::newRow("already with the option") << program + QStringLiteral(" --autostart") << QString() << false;
}

void TestAutostart::earlierEntryGetsTheLoginOption()
{
    QFETCH(QString, exec);
    QFETCH(QString, extra);
    QFETCH(bool, rewritten);
    // No setAutostart() call comes before this, so the folder has to be made here.
    QVERIFY(QDir().mkpath(QFileInfo(autostartFilePath()).absolutePath()));
    // Both values go in with a single arg() call, so a percent sign in the program path cannot be
    // taken for the second placeholder.
    const QByteArray before = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tellora\nExec=%1\nIcon=tellora\n%2")
                                  .arg(exec, extra)
                                  .toUtf8();
    QFile file(autostartFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(before);
    file.close();
    const bool wasOn = autostartEnabled();

    QCOMPARE(updateAutostartEntry(), rewritten);
    // The update may change the command but must not turn autostart on or off.
    QCOMPARE(autostartEnabled(), wasOn);
    if (rewritten)
        QCOMPARE(entryText(), autostartEntryText(QCoreApplication::applicationFilePath()));
    else
        QCOMPARE(entryText().toUtf8(), before);
    // Once rewritten it is left alone.
    QVERIFY(!updateAutostartEntry());
}

void TestAutostart::systemWideEntryIsOverriddenWhenTurnedOff()
{
    const QString systemEntry = m_dir->filePath(QStringLiteral("system/autostart/tellora.desktop"));
    QVERIFY(QDir().mkpath(QFileInfo(systemEntry).absolutePath()));
    QFile file(systemEntry);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(autostartEntryText(QStringLiteral("/usr/bin/tellora")).toUtf8());
    file.close();
    // On without any entry of the user's own: the system-wide one counts.
    QVERIFY(autostartEnabled());

    QString error;
    QVERIFY2(setAutostart(false, &error), qPrintable(error));
    QVERIFY(!autostartEnabled());
    QVERIFY(QFile::exists(systemEntry));
    // Deleting the user's entry would let the system-wide one apply again, so off is recorded as a
    // user entry with Hidden=true that takes precedence.
    QVERIFY(entryText().contains(QLatin1String("\nHidden=true\n")));

    QVERIFY(setAutostart(true, &error));
    QVERIFY(autostartEnabled());
    // Turning on rewrites the overriding entry rather than removing it.
    QVERIFY(entryText().contains(QLatin1String("\nHidden=false\n")));
}

void TestAutostart::unwritableFolderReportsFailure()
{
    // A file where the autostart folder should be: even root cannot write the entry.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("config"))));
    // A plain file under this name makes it impossible to create the folder or anything inside it.
    QFile blocker(m_dir->filePath(QStringLiteral("config/autostart")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QString error;
    QVERIFY(!setAutostart(true, &error));
    // The message must name the path in the way, so the user can find it.
    QVERIFY2(error.contains(m_dir->filePath(QStringLiteral("config/autostart"))), qPrintable(error));
    QVERIFY(!autostartEnabled());
}

void TestAutostart::execArgumentRoundTrips_data()
{
    QTest::addColumn<QString>("argument");
    // The exact text in the file. The C++ literals double each backslash once more, so four in the
    // source are two in the file.
    QTest::addColumn<QString>("encoded");
    QTest::newRow("plain path") << QStringLiteral("/usr/bin/tellora") << QStringLiteral("/usr/bin/tellora");
    QTest::newRow("space") << QStringLiteral("/opt/My Programs/tellora")
                           << QStringLiteral("\"/opt/My Programs/tellora\"");
    QTest::newRow("dollar") << QStringLiteral("/home/a$b/tellora") << QStringLiteral("\"/home/a\\\\$b/tellora\"");
    QTest::newRow("percent") << QStringLiteral("/srv/100%/tellora") << QStringLiteral("/srv/100%%/tellora");
    // One backslash becomes two by the quoting rule and four by the string escapes; decoding
    // halves them twice.
    QTest::newRow("backslash") << QStringLiteral("/x/a\\b") << QStringLiteral("\"/x/a\\\\\\\\b\"");
    QTest::newRow("double quote") << QStringLiteral("/x/\"q\"") << QStringLiteral("\"/x/\\\\\"q\\\\\"\"");
    // The backtick needs an escape inside the quotes; the single quote and the semicolon need just
    // the quotes.
    QTest::newRow("backtick, single quote, semicolon")
        << QStringLiteral("/x/`it's`;rm") << QStringLiteral("\"/x/\\\\`it's\\\\`;rm\"");
    // Has a string escape but no quoting escape, hence a single backslash in the file. The quotes
    // are still needed, because the decoded newline is reserved outside them.
    QTest::newRow("newline") << QStringLiteral("/x/a\nb") << QStringLiteral("\"/x/a\\nb\"");
    QTest::newRow("leading space") << QStringLiteral(" tellora") << QStringLiteral("\" tellora\"");
    QTest::newRow("unicode and percent in quotes")
        << QStringLiteral("/home/Zoë/50% off/tellora") << QStringLiteral("\"/home/Zoë/50%% off/tellora\"");
}

void TestAutostart::execArgumentRoundTrips()
{
    QFETCH(QString, argument);
    QFETCH(QString, encoded);
    QCOMPARE(desktopExecArgument(argument), encoded);
    // Decodes the expected text from the table, not the encoder's result, so the decoder is
    // checked on its own.
    QCOMPARE(decodeExecArgument(encoded), argument);
    const QString entry = autostartEntryText(argument);
    const QString exec = execLine(entry);
    QVERIFY(exec.endsWith(QLatin1String(" --autostart")));
    QCOMPARE(decodeExecArgument(exec.chopped(int(qstrlen(" --autostart")))), argument);
    // TryExec has neither quotes nor doubled percent signs, so undoing the string escapes alone
    // must give back the path.
    QCOMPARE(unescapeString(keyValue(entry, QStringLiteral("TryExec"))), argument);

    // Returns instead of skipping, so the row still counts as passed on the checks above.
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        return;
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("check"))));
    const QString path = m_dir->filePath(QStringLiteral("check/tellora.desktop"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(entry.toUtf8());
    // Writes are buffered, so the file has to be closed before another process reads it.
    file.close();
    QString output;
    QVERIFY2(desktopFileValid(path, &output), qPrintable(output));
}

// The tests need an application object for applicationFilePath() but no display.
QTEST_GUILESS_MAIN(TestAutostart)
#include "TestAutostart.moc"
