/*
 * Runs InstanceServer and askRunningInstance against each other in one process, over a local
 * socket in a temporary folder. The client call blocks, so it goes to a second thread while the
 * test thread turns the event loop that the server lives on. The handler decides the outcome: a
 * byte array is an answer, std::nullopt a refusal, and InstanceReply::failure a refusal with its
 * reason. Most checks compare both ends, what the handler heard and what the client got back.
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
    void failureCarriesItsLine();
    void propertiesRequest_data();
    void propertiesRequest();
    void nothingListening();
    void overlongRequestIsCutOff();
};

namespace {

// The answer to command, asked from another thread while this one serves.
std::optional<QByteArray> askWhileServing(const QString& path, const QByteArray& command)
{
    // The promise carries the answer from the client thread to this one, so the polling below
    // needs no lock.
    std::promise<std::optional<QByteArray>> promise;
    std::future<std::optional<QByteArray>> answer = promise.get_future();
    std::thread client([&] { promise.set_value(askRunningInstance(path, command, 10000)); });
    // A wait of zero only polls. Blocking in get() here would stop the event loop and leave the
    // client without its answer.
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The thread borrows path, command and promise by reference, so it has to end before this
    // function returns. Destroying a thread not yet joined would also end the process.
    client.join();
    return answer.get();
}

} // namespace

void TestInstanceChannel::answers_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QByteArray>("text");
    // An empty text is still an answer: the optional must hold an empty array, which is not the
    // same as the std::nullopt of a refusal.
    QTest::newRow("command with no text") << QByteArray("say-time") << true << QByteArray();
    QTest::newRow("command with text")
        << QByteArray("next-alarm") << true << QByteArray("Dentist\t3/3/27 7:05 PM");
    // The line ends belong to the text, the last one too, so a client that stopped reading at the
    // first of them would fail this row.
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
    // Comparing whole lists also catches a handler called twice, or one given the line end along
    // with the command.
    QCOMPARE(heard, QList<QByteArray>{command});
    QCOMPARE(answer.has_value(), known);
    if (known)
        QCOMPARE(*answer, text);
}

void TestInstanceChannel::failureCarriesItsLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tellora.socket"));
    InstanceServer server([](const QByteArray&) -> std::optional<InstanceReply> {
        return InstanceReply::failure("no sound server to speak through");
    });
    QVERIFY(server.listen(path));
    std::optional<QByteArray> answer;
    QByteArray failure;
    std::promise<void> done;
    std::future<void> asked = done.get_future();
    // askWhileServing has no way to pass the failure pointer, so its loop is repeated here. The
    // client thread writes answer and failure before done is set, and this thread reads them only
    // after the join.
    std::thread client([&] {
        answer = askRunningInstance(path, "say-time", 10000, &failure);
        done.set_value();
    });
    while (asked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    client.join();
    QVERIFY(!answer);
    QCOMPARE(failure, QByteArray("no sound server to speak through"));
}

void TestInstanceChannel::propertiesRequest_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("no token") << QByteArray() << QByteArray("properties");
    QTest::newRow("KWin's kind") << QByteArray("0b6c1d3e-5f7a-4b2c-9d8e-1f2a3b4c5d6e")
                                 << QByteArray("properties 0b6c1d3e-5f7a-4b2c-9d8e-1f2a3b4c5d6e");
    QTest::newRow("Mutter's kind") << QByteArray("gnome-shell/Terminal/1234-5-host_TIME42")
                                   << QByteArray("properties gnome-shell/Terminal/1234-5-host_TIME42");
    // What could split the line or the request is not passed on.
    QTest::newRow("a space") << QByteArray("two words") << QByteArray("properties");
    QTest::newRow("a line end") << QByteArray("token\nquit") << QByteArray("properties");
    QTest::newRow("not ASCII") << QByteArray("jeton-\xc3\xa9") << QByteArray("properties");
    // The limit is 1024 bytes. One byte more drops the token altogether, leaving the bare request,
    // and does not shorten it.
    QTest::newRow("too long") << QByteArray(1025, 'x') << QByteArray("properties");
    QTest::newRow("longest") << QByteArray(1024, 'x') << QByteArray("properties ") + QByteArray(1024, 'x');
}

void TestInstanceChannel::propertiesRequest()
{
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, request);
    // The leading :: is needed: inside the class the plain name means this test method, not the
    // function under test.
    QCOMPARE(::propertiesRequest(token), request);
    // It reaches the running program whole, as one line.
    QTemporaryDir dir;
    QList<QByteArray> heard;
    InstanceServer server([&](const QByteArray& asked) -> std::optional<QByteArray> {
        heard.append(asked);
        return QByteArray();
    });
    QVERIFY(server.listen(dir.filePath(QStringLiteral("tellora.socket"))));
    // Only the presence of an answer counts here. The handler's empty text passes, a refusal would
    // not.
    QVERIFY(askWhileServing(dir.filePath(QStringLiteral("tellora.socket")), request));
    QCOMPARE(heard, QList<QByteArray>{request});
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
    // The first server answered with an empty text, so "here" can only come from this one.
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
    // A bare socket is used because the test must send bytes that never form a whole line.
    QLocalSocket socket;
    socket.connectToServer(dir.filePath(QStringLiteral("tellora.socket")));
    QVERIFY(socket.waitForConnected(5000));
    // 4096 bytes and no line end: the server has to give up on length alone, and the handler must
    // not see the partial request.
    socket.write(QByteArray(4096, 'x'));
    socket.flush();
    // The wait turns the event loop, which lets the server read and hang up. The client sees that
    // as the unconnected state.
    QVERIFY(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 10000));
    QVERIFY(!called);
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "TestInstanceChannel.moc"
