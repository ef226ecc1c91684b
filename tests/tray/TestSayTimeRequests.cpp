#include "TrayFixture.h"

#include "app/tellora/RemoteControl.h"

#include <QEventLoop>
#include <QLocalSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

// Say-time requests from outside (the command line, D-Bus) that come while the time is being
// spoken are joined into one further announcement; clicks on the icon are each spoken.
class TestSayTimeRequests : public QObject
{
    Q_OBJECT

private slots:
    void requestsJoined_data();
    void requestsJoined();
};

namespace {

// Runs the event loop for a number of rounds, each of which may sleep (and so tells waiting
// requests that everything ready has been handled); no clock time passes but the fakes'.
void runRounds(int rounds = 50)
{
    QEventLoop loop;
    QTimer round;
    round.setInterval(0);
    int done = 0;
    QObject::connect(&round, &QTimer::timeout, &loop, [&] {
        if (++done >= rounds)
            loop.quit();
    });
    round.start();
    loop.exec();
}

void click(Program& program)
{
    QCoreApplication::postEvent(program.mainForm(),
                                new TrayMessageEvent(WindowMessage::TrayCallback, 1, TrayMouse::LeftButtonUp));
}

} // namespace

void TestSayTimeRequests::requestsJoined_data()
{
    QTest::addColumn<int>("idleRequests");   // requests one after another while nothing is spoken
    QTest::addColumn<int>("duringRequests"); // requests read while the first announcement plays
    QTest::addColumn<bool>("commandLine");   // those come on the instance socket, else on the bus
    QTest::addColumn<int>("clicks");         // clicks on the icon, at the start
    QTest::addColumn<int>("spoken");
    QTest::newRow("one request") << 1 << 0 << false << 0 << 1;
    QTest::newRow("five requests at once are one") << 5 << 0 << false << 0 << 1;
    QTest::newRow("one request during the time") << 1 << 1 << false << 0 << 2;
    QTest::newRow("thirty requests during the time") << 1 << 30 << false << 0 << 2;
    QTest::newRow("thirty command lines during the time") << 1 << 30 << true << 0 << 2;
    QTest::newRow("a double click speaks twice") << 0 << 0 << false << 2 << 2;
    QTest::newRow("a double click, then requests during the time") << 0 << 30 << false << 2 << 3;
}

void TestSayTimeRequests::requestsJoined()
{
    QFETCH(int, idleRequests);
    QFETCH(int, duringRequests);
    QFETCH(bool, commandLine);
    QFETCH(int, clicks);
    QFETCH(int, spoken);
    TrayFixture f;
    f.store().WriteSetting(Setting::Interval.key, QStringLiteral("4"));
    f.clock.set(QDateTime(QDate(2026, 3, 4), QTime(9, 7)));
    Program& program = f.start();
    RemoteControl remote(program);
    const QString socketPath = f.dir.filePath(QStringLiteral("tellora.socket"));
    remote.start(socketPath);

    // While the first announcement plays the thread is held: what arrives meanwhile is handled
    // after it, as the bus delivers it then, or as the socket's waiting connections are read.
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    const auto clip = f.sound.onPlay;
    bool first = true;
    f.sound.onPlay = [&] {
        if (first) {
            first = false;
            for (int i = 0; i < duringRequests; ++i) {
                if (!commandLine) {
                    QMetaObject::invokeMethod(&remote, &RemoteControl::SayTime, Qt::QueuedConnection);
                    continue;
                }
                // As `tellora --say-time` sends it; the server takes it up when the thread is free.
                auto& client = clients.emplace_back(std::make_unique<QLocalSocket>());
                client->connectToServer(socketPath);
                if (!client->waitForConnected(30000))
                    qFatal("no connection to %s", qPrintable(socketPath));
                client->write("say-time\n");
                client->waitForBytesWritten(30000);
            }
        }
        clip();
    };
    for (int i = 0; i < clicks; ++i)
        click(program);
    for (int i = 0; i < idleRequests; ++i)
        remote.SayTime();
    runRounds();
    QCOMPARE(f.announcements.size(), spoken);
    // Each command line is answered.
    for (const auto& client : clients) {
        QTRY_VERIFY_WITH_TIMEOUT(client->state() == QLocalSocket::UnconnectedState || client->bytesAvailable() > 0,
                                 30000);
        QCOMPARE(client->readAll(), QByteArray("ok\n"));
    }

    // Joining holds only while a request waits: a later one is spoken again.
    remote.SayTime();
    runRounds();
    QCOMPARE(f.announcements.size(), spoken + 1);
}

QTEST_MAIN(TestSayTimeRequests)
#include "TestSayTimeRequests.moc"
