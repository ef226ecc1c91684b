#include "RecordingPresenter.h"
#include "uninstall/UninstallSteps.h"

#include <QTest>

#include <cstring>
#include <map>

namespace {

// A backend that records every call in order and answers from a script.
class ScriptedBackend final : public UninstallBackend
{
public:
    StepResult deleteMachineKey(const std::string& path) override
    {
        calls.push_back("key " + path);
        return keyResult;
    }

    unsigned getWindowsDirectory(char* buffer, unsigned size) override
    {
        calls.push_back("windir " + std::to_string(size));
        bufferWasBlank = std::string(buffer, size) == std::string(size, '\0');
        std::memcpy(buffer, written.data(), std::min<std::size_t>(written.size(), size));
        return returned;
    }

    StepResult deleteFile(const std::string& path) override
    {
        calls.push_back("file " + path);
        const auto found = fileResults.find(path);
        return found == fileResults.end() ? StepResult::removed() : found->second;
    }

    StepResult keyResult = StepResult::removed();
    std::string written = "C:\\WINDOWS";
    unsigned returned = 10;
    std::map<std::string, StepResult> fileResults;
    std::vector<std::string> calls;
    bool bufferWasBlank = false;
};

} // namespace

class TestUninstallSteps : public QObject
{
    Q_OBJECT

private slots:
    void stepsRunInOrder();
    void windowsDirectory_data();
    void windowsDirectory();
    void unknownWindowsDirectoryDeletesNothing_data();
    void unknownWindowsDirectoryDeletesNothing();
    void successOnlyWhenNothingIsLeft_data();
    void successOnlyWhenNothingIsLeft();
};

void TestUninstallSteps::stepsRunInOrder()
{
    ScriptedBackend backend;
    RecordingPresenter presenter;
    runUninstall(backend, presenter);

    const std::vector<std::string> expected{
        "key SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tellora",
        "windir 255",
        "file C:\\WINDOWS\\tellora.exe",
        "file C:\\WINDOWS\\tellora.ini",
        "file C:\\WINDOWS\\inf\\tellora.inf",
        "file C:\\WINDOWS\\STARTM~1\\PROGRAMS\\STARTUP\\TELLOR~1.LNK",
        "file C:\\WINDOWS\\STARTM~1\\PROGRAMS\\ACCESS~1\\TELLOR~1.LNK",
    };
    QCOMPARE(backend.calls, expected);
    QVERIFY(backend.bufferWasBlank);
    QCOMPARE(presenter.shown.size(), 1u);
    QCOMPARE(presenter.shown[0].text, std::string("Tellora 2.0 has successfully been removed from your system."));
    QCOMPARE(presenter.shown[0].title, std::string("Tellora 2.0 Uninstall Utility"));
    QCOMPARE(presenter.shown[0].icon, MessageIcon::Information);
}

void TestUninstallSteps::windowsDirectory_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<uint>("returned");
    QTest::addColumn<QString>("directory");

    QTest::newRow("backslash appended") << "C:\\WINDOWS" << 10u << "C:\\WINDOWS\\";
    QTest::newRow("root keeps its one backslash") << "C:\\" << 3u << "C:\\";
    QTest::newRow("already ends in backslash") << "D:\\WIN95\\" << 9u << "D:\\WIN95\\";
    QTest::newRow("cut to the returned count") << "C:\\WINDOWS\\SYSTEM" << 10u << "C:\\WINDOWS\\";
}

void TestUninstallSteps::windowsDirectory()
{
    QFETCH(QString, written);
    QFETCH(uint, returned);
    QFETCH(QString, directory);

    ScriptedBackend backend;
    backend.written = written.toStdString();
    backend.returned = returned;
    RecordingPresenter presenter;
    const UninstallReport report = runUninstall(backend, presenter);

    QCOMPARE(QString::fromStdString(report.windowsDirectory), directory);
    QCOMPARE(report.filesTried.size(), 5u);
    QCOMPARE(QString::fromStdString(report.filesTried.front()), directory + "tellora.exe");
    QCOMPARE(QString::fromStdString(report.filesTried.back()), directory + "STARTM~1\\PROGRAMS\\ACCESS~1\\TELLOR~1.LNK");
}

void TestUninstallSteps::unknownWindowsDirectoryDeletesNothing_data()
{
    QTest::addColumn<uint>("returned");
    QTest::newRow("call failed") << 0u;
    QTest::newRow("buffer too small") << 300u;
}

void TestUninstallSteps::unknownWindowsDirectoryDeletesNothing()
{
    QFETCH(uint, returned);

    ScriptedBackend backend;
    backend.written = std::string();
    backend.returned = returned;
    RecordingPresenter presenter;
    const UninstallReport report = runUninstall(backend, presenter);

    QVERIFY(report.filesTried.empty());
    for (const std::string& call : backend.calls)
        QVERIFY2(call.rfind("file ", 0) != 0, call.c_str());
    QCOMPARE(presenter.shown.size(), 1u);
    QCOMPARE(presenter.shown[0].icon, MessageIcon::Warning);
    QCOMPARE(presenter.shown[0].text,
             std::string("Tellora 2.0 could not be removed completely. These parts of it are still on your system:\n"
                         "\nThe program, settings and shortcut files of Tellora 2.0\n"
                         "    The Windows directory could not be found.\n"));
}

void TestUninstallSteps::successOnlyWhenNothingIsLeft_data()
{
    QTest::addColumn<bool>("keyLeft");
    QTest::addColumn<bool>("fileLeft");
    QTest::addColumn<bool>("othersAbsent");
    QTest::addColumn<QString>("text");

    const QString success = "Tellora 2.0 has successfully been removed from your system.";
    QTest::newRow("all removed") << false << false << false << success;
    QTest::newRow("nothing there") << false << false << true << success;
    QTest::newRow("file left")
        << false << true << true
        << "Tellora 2.0 could not be removed completely. These parts of it are still on your system:\n"
           "\nC:\\WINDOWS\\tellora.ini\n    Access is denied.\n";
    QTest::newRow("key and file left")
        << true << true << false
        << "Tellora 2.0 could not be removed completely. These parts of it are still on your system:\n"
           "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tellora in the test\n"
           "    The key is in use.\n"
           "\nC:\\WINDOWS\\tellora.ini\n    Access is denied.\n";
}

void TestUninstallSteps::successOnlyWhenNothingIsLeft()
{
    QFETCH(bool, keyLeft);
    QFETCH(bool, fileLeft);
    QFETCH(bool, othersAbsent);
    QFETCH(QString, text);

    ScriptedBackend backend;
    if (keyLeft)
        backend.keyResult = StepResult::left("The key is in use.", std::string(kUninstallKeyName) + " in the test");
    else if (othersAbsent)
        backend.keyResult = StepResult::absent();
    for (const char* relative : kRelativeFiles) {
        const std::string path = std::string("C:\\WINDOWS\\") + relative;
        if (othersAbsent)
            backend.fileResults[path] = StepResult::absent();
    }
    if (fileLeft)
        backend.fileResults["C:\\WINDOWS\\tellora.ini"] = StepResult::left("Access is denied.");

    RecordingPresenter presenter;
    const UninstallReport report = runUninstall(backend, presenter);

    QCOMPARE(presenter.shown.size(), 1u);
    QCOMPARE(QString::fromStdString(presenter.shown[0].text), text);
    QCOMPARE(presenter.shown[0].title, std::string("Tellora 2.0 Uninstall Utility"));
    QCOMPARE(presenter.shown[0].icon, keyLeft || fileLeft ? MessageIcon::Warning : MessageIcon::Information);
    QCOMPARE(report.message, presenter.shown[0].text);
}

QTEST_GUILESS_MAIN(TestUninstallSteps)
#include "TestUninstallSteps.moc"
