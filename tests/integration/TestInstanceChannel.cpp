/*
 * Runs both ends of the instance channel in one process and compares what the asking side receives
 * with what the server's handler returned. The server works from the test thread's event loop, so
 * a question that blocks until its answer arrives is put from a second thread while the first
 * keeps handling events. Every test has its socket in a temporary folder of its own.
 */
#include "app/tellora/InstanceChannel.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <thread>

// The channel a later start uses to reach the running program: one command a line, "ok" and the
// command's text back, anything else refused.
class TestInstanceChannel : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void nothingListening();
    void overlongRequestIsCutOff();
};

namespace {

// The answer to command, asked from another thread while this one serves.
std::optional<QByteArray> askWhileServing(const QString& path, const QByteArray& command)
{
    std::promise<std::optional<QByteArray>> promise;
    std::future<std::optional<QByteArray>> answer = promise.get_future();
    // The thread uses path, command and promise by reference, so it has to be joined before this
    // function returns.
    std::thread client([&] { promise.set_value(askRunningInstance(path, command, 10000)); });
    // The zero wait only looks whether the answer is there; the time goes to processEvents,
    // without which the server could not serve the client. The loop has no limit of its own and
    // ends when the client's call returns.
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    client.join();
    return answer.get();
}

} // namespace

void TestInstanceChannel::answers_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QByteArray>("text");
    // An empty answer is still an answer: has_value() must be true here and false for the refused
    // command.
    QTest::newRow("command with no text") << QByteArray("say-time") << true << QByteArray();
    QTest::newRow("command with text")
        << QByteArray("next-alarm") << true << QByteArray("Dentist\t3/3/27 7:05 PM");
    // The line breaks inside and at the end of the text must survive, though a line break also
    // ends a command.
    QTest::newRow("text over several lines")
        << QByteArray("next-alarm-lines") << true << QByteArray("a\nb\n");
    QTest::newRow("unknown command") << QByteArray("format-disk") << false << QByteArray();
}

void TestInstanceChannel::answers()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, known);
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    QList<QByteArray> heard;
    InstanceServer server([&](const QByteArray& asked) -> std::optional<QByteArray> {
        heard.append(asked);
        if (asked == "format-disk")
            return std::nullopt;
        return asked == "say-time" ? QByteArray() : text;
    });
    QVERIFY(server.listen(dir.filePath(QStringLiteral("tellora.socket"))));
    const std::optional<QByteArray> answer =
        askWhileServing(dir.filePath(QStringLiteral("tellora.socket")), command);
    // The refused command is expected here as well, so the refusal comes from the handler's
    // nullopt and not from the server.
    QCOMPARE(heard, QList<QByteArray>{command});
    QCOMPARE(answer.has_value(), known);
    if (known)
        QCOMPARE(*answer, text);
}

void TestInstanceChannel::nothingListening()
{
    QTemporaryDir dir;
    // A socket left by a program that died: nobody answers, and the question ends.
    QVERIFY(!askRunningInstance(dir.filePath(QStringLiteral("tellora.socket")), "say-time", 500));
    // A new program takes the leftover place over.
    {
        InstanceServer first([](const QByteArray&) { return std::optional<QByteArray>(QByteArray()); });
        QVERIFY(first.listen(dir.filePath(QStringLiteral("tellora.socket"))));
    }
    // The text "here" tells this server's answer from that of the first one, which would be empty.
    InstanceServer next([](const QByteArray&) { return std::optional<QByteArray>(QByteArray("here")); });
    QVERIFY(next.listen(dir.filePath(QStringLiteral("tellora.socket"))));
    QCOMPARE(askWhileServing(dir.filePath(QStringLiteral("tellora.socket")), "next-alarm"),
             QByteArray("here"));
}

void TestInstanceChannel::overlongRequestIsCutOff()
{
    QTemporaryDir dir;
    bool called = false;
    InstanceServer server([&](const QByteArray&) {
        called = true;
        return std::optional<QByteArray>(QByteArray());
    });
    QVERIFY(server.listen(dir.filePath(QStringLiteral("tellora.socket"))));
    QLocalSocket socket;
    socket.connectToServer(dir.filePath(QStringLiteral("tellora.socket")));
    QVERIFY(socket.waitForConnected(5000));
    // There is no line break in these 4096 bytes, so they never make up a complete command.
    socket.write(QByteArray(4096, 'x'));
    socket.flush();
    // The client does not hang up itself; qWaitFor runs the event loop in which the server can
    // read and drop the connection.
    QVERIFY(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 10000));
    QVERIFY(!called);
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "TestInstanceChannel.moc"
