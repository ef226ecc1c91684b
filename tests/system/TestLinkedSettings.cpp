// The settings file as a symbolic link into a dotfiles folder (as GNU Stow leaves it): OK in the
// real Properties dialog writes into the file the link names, and the link stays a link.
#include "SystemHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <unistd.h>

class TestLinkedSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void okWritesThroughTheLink();
};

namespace {

void press(const QString& key)
{
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
}

// Right-clicks the icon and chooses "&Properties..." by its access letter, again until it shows.
qulonglong openProperties(TelloraUnderTest& tellora)
{
    const QString title = QStringLiteral("Tellora Properties");
    qulonglong dialog = 0;
    waitFor(
        [&] {
            if ((dialog = windowByTitle(title)) != 0)
                return true;
            if (otherWindow(tellora, {}) == 0) {
                tellora.clickIcon(3);
                waitFor([&] { return otherWindow(tellora, {}) != 0; }, 3000);
            }
            if (otherWindow(tellora, {}) != 0)
                press(QStringLiteral("p"));
            waitFor([&] { return (dialog = windowByTitle(title)) != 0; }, 5000);
            return dialog != 0;
        },
        60000);
    return dialog;
}

bool focus(qulonglong window)
{
    return waitFor(
        [window] {
            runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
            return runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toULongLong() == window;
        },
        30000);
}

QString linkText(const QString& link)
{
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(length)));
}

} // namespace

void TestLinkedSettings::init()
{
    QString why;
    if (!desktopAvailable(&why))
        QSKIP(qPrintable(why));
}

void TestLinkedSettings::okWritesThroughTheLink()
{
    QTemporaryDir dotfiles;
    const QString target = dotfiles.filePath(QStringLiteral("tellora/Tellora.ini"));
    // Interval 3 is every 30 minutes; the dialog shows it and OK writes it back with every other key.
    QVERIFY(writeSettings(target, {{QStringLiteral("Interval"), QStringLiteral("3")}}));

    TelloraUnderTest tellora;
    QVERIFY(QDir().mkpath(QFileInfo(tellora.settingsFile()).absolutePath()));
    QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(tellora.settingsFile()).constData()) == 0);

    QVERIFY(tellora.start());
    QVERIFY2(tellora.waitForIcon(), "the icon never docked in the tray");
    const qulonglong properties = openProperties(tellora);
    QVERIFY2(properties != 0, "Properties... opened no dialog");
    QVERIFY(focus(properties));
    press(QStringLiteral("Return"));
    QVERIFY2(waitFor([] { return windowByTitle(QStringLiteral("Tellora Properties")) == 0; }),
             "OK did not close the Properties dialog");

    QVERIFY2(waitFor([&] { return QSettings(target, QSettings::IniFormat).contains(QStringLiteral("Options/Female Voice")); }),
             "OK wrote nothing into the file the link names");
    QVERIFY(QFileInfo(tellora.settingsFile()).isSymLink());
    QCOMPARE(linkText(tellora.settingsFile()), target);
    const QSettings written(target, QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("Options/Interval")).toString(), QStringLiteral("3"));
    QVERIFY(written.contains(QStringLiteral("Options/The Time Is")));
    // Nothing but the link lies in the settings folder.
    QCOMPARE(QDir(QFileInfo(tellora.settingsFile()).absolutePath()).entryList(QDir::Files | QDir::System | QDir::Hidden),
             QStringList{QStringLiteral("Tellora.ini")});

    ::kill(static_cast<pid_t>(tellora.process().processId()), SIGTERM);
    QVERIFY(tellora.waitForExit());
}

QTEST_GUILESS_MAIN(TestLinkedSettings)
#include "TestLinkedSettings.moc"
