#include "RecordingPresenter.h"
#include "uninstall/ShortNames.h"
#include "uninstall/UninstallSteps.h"

#include <QTest>

#include <cstring>
#include <map>
#include <set>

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

// A file system of a few paths, case-insensitive as Windows is; "\\" ends a folder's name.
// Wine's own short names are hashes, so no short name is known to it.
class PathSet final : public FolderReader
{
public:
    explicit PathSet(std::initializer_list<std::string> paths)
    {
        for (const std::string& path : paths) {
            // Every folder on the way exists.
            for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
                m_folders.insert(lower(path.substr(0, at)));
            if (path.back() == '\\')
                m_folders.insert(lower(path.substr(0, path.size() - 1)));
            else
                m_files.insert(lower(path));
            m_names.push_back(path.back() == '\\' ? path.substr(0, path.size() - 1) : path);
        }
        m_folders.insert("c:");
    }

    Kind kind(const std::string& path) override
    {
        std::string key = lower(path);
        if (key.size() > 2 && key.back() == '\\')
            key.pop_back();
        if (key == "c:\\")
            key = "c:";
        if (m_files.count(key))
            return Kind::File;
        return m_folders.count(key) ? Kind::Folder : Kind::None;
    }

    bool list(const std::string& folder, std::vector<std::string>& names) override
    {
        std::string key = lower(folder);
        if (key.back() == '\\')
            key.pop_back();
        std::set<std::string> seen;
        for (const std::string& path : m_names) {
            for (std::size_t at = 0; (at = path.find('\\', at)) != std::string::npos; ++at) {
                if (lower(path.substr(0, at)) != key)
                    continue;
                const std::size_t end = path.find('\\', at + 1);
                const std::string name = path.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
                if (seen.insert(lower(name)).second)
                    names.push_back(name);
            }
        }
        return true;
    }

private:
    static std::string lower(std::string text)
    {
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    std::set<std::string> m_files;
    std::set<std::string> m_folders;
    std::vector<std::string> m_names;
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
    void startMenuFoldersAfterTheTable();
    void shortNameAliasOf_data();
    void shortNameAliasOf();
    void lookUpShortNames_data();
    void lookUpShortNames();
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

// The shortcut is looked for in each other Start menu folder the system names, once each, after
// the table's five; what is left there is reported like the rest.
void TestUninstallSteps::startMenuFoldersAfterTheTable()
{
    class WithStartMenus final : public UninstallBackend
    {
    public:
        StepResult deleteMachineKey(const std::string&) override { return StepResult::absent(); }
        unsigned getWindowsDirectory(char* buffer, unsigned size) override
        {
            return static_cast<unsigned>(std::snprintf(buffer, size, "C:\\WINDOWS"));
        }
        StepResult deleteFile(const std::string& path) override
        {
            calls.push_back(path);
            return path == "C:\\Users\\Ann\\Start Menu\\Programs\\Accessories\\TELLOR~1.LNK"
                       ? StepResult::left("Access is denied.")
                       : StepResult::absent();
        }
        std::vector<std::string> startMenuFolders(StartMenuFolder folder) override
        {
            if (folder == StartMenuFolder::StartUp)
                return {"C:\\ProgramData\\Start Menu\\Programs\\StartUp\\", "",
                        "c:\\windows\\startm~1\\programs\\startup"};
            return {"C:\\Users\\Ann\\Start Menu\\Programs\\Accessories"};
        }
        std::vector<std::string> calls;
    };

    WithStartMenus backend;
    RecordingPresenter presenter;
    runUninstall(backend, presenter);
    QCOMPARE(backend.calls.size(), 7u);
    QCOMPARE(backend.calls[5], std::string("C:\\ProgramData\\Start Menu\\Programs\\StartUp\\TELLOR~1.LNK"));
    QCOMPARE(backend.calls[6], std::string("C:\\Users\\Ann\\Start Menu\\Programs\\Accessories\\TELLOR~1.LNK"));
    QCOMPARE(presenter.shown.back().text,
             std::string("Tellora 2.0 could not be removed completely. These parts of it are still on your system:\n"
                         "\nC:\\Users\\Ann\\Start Menu\\Programs\\Accessories\\TELLOR~1.LNK\n"
                         "    Access is denied.\n"));
}

void TestUninstallSteps::shortNameAliasOf_data()
{
    QTest::addColumn<QByteArray>("longName"); // as the file system spells it
    QTest::addColumn<QString>("alias");

    QTest::newRow("Start Menu") << QByteArray("Start Menu") << "STARTM~1";
    QTest::newRow("Accessories") << QByteArray("Accessories") << "ACCESS~1";
    QTest::newRow("shortcut") << QByteArray("Tellora Talking Clock.lnk") << "TELLOR~1.LNK";
    QTest::newRow("8.3 already") << QByteArray("Programs") << "";
    QTest::newRow("8.3 lower case") << QByteArray("tellora.exe") << "";
    QTest::newRow("short base with space") << QByteArray("a b.html") << "AB~1.HTM";
    QTest::newRow("inner dots dropped") << QByteArray("My Doc.s.txt") << "MYDOCS~1.TXT";
    QTest::newRow("bad characters") << QByteArray("x+y z.lnk") << "X_YZ~1.LNK";
    QTest::newRow("leading dot") << QByteArray(".profile") << "PROFIL~1";
    QTest::newRow("Wine's hashed name is 8.3") << QByteArray("STAR~DZT") << "";
    QTest::newRow("a letter beyond ASCII is one _") << QByteArray("Über.txt") << "_BER~1.TXT";
    QTest::newRow("six letters, not six bytes") << QByteArray("Größenangaben.txt") << "GR__EN~1.TXT";
    QTest::newRow("a code page's byte is one _ too") << QByteArray("\xdc") + "ber.txt" << "_BER~1.TXT";
}

void TestUninstallSteps::shortNameAliasOf()
{
    QFETCH(QByteArray, longName);
    QFETCH(QString, alias);
    QCOMPARE(QString::fromStdString(::shortNameAliasOf(longName.toStdString())), alias);
}

void TestUninstallSteps::lookUpShortNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("found");

    const int found = int(ShortNameLookup::State::Found);
    const int missing = int(ShortNameLookup::State::Missing);
    const int unclear = int(ShortNameLookup::State::Unclear);
    QTest::newRow("hashed folder names, through the long names")
        << "C:\\windows\\STARTM~1\\PROGRAMS\\STARTUP\\TELLOR~1.LNK" << found
        << "C:\\windows\\Start Menu\\PROGRAMS\\STARTUP\\Tellora Talking Clock.lnk";
    QTest::newRow("long names as they are")
        << "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Accessories\\TELLOR~1.LNK" << found
        << "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Accessories\\Tellora Clock.lnk";
    QTest::newRow("two candidates") << "C:\\windows\\STARTM~1\\PROGRAMS\\ACCESS~1\\TELLOR~1.LNK" << unclear
                                    << "C:\\windows\\Start Menu\\PROGRAMS\\Accessories";
    QTest::newRow("folder missing") << "C:\\windows\\STARTM~1\\PROGRAMS\\GAMES\\TELLOR~1.LNK" << missing << "";
    QTest::newRow("file missing") << "C:\\windows\\inf\\tellora.inf" << missing << "";
    QTest::newRow("a file on the way") << "C:\\windows\\tellora.exe\\x" << missing << "";
}

void TestUninstallSteps::lookUpShortNames()
{
    QFETCH(QString, path);
    QFETCH(int, state);
    QFETCH(QString, found);
    PathSet disk{
        "C:\\windows\\tellora.exe",
        "C:\\windows\\inf\\",
        "C:\\windows\\Start Menu\\Programs\\StartUp\\Tellora Talking Clock.lnk",
        "C:\\windows\\Start Menu\\Programs\\StartUp\\Other.lnk",
        "C:\\windows\\Start Menu\\Programs\\Accessories\\Tellora Talking Clock.lnk",
        "C:\\windows\\Start Menu\\Programs\\Accessories\\Tellora Timer.lnk",
        "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Accessories\\Tellora Clock.lnk",
        "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Accessories\\Tellora.lnk",
    };
    const ShortNameLookup lookup = ::lookUpShortNames(path.toStdString(), disk);
    QCOMPARE(int(lookup.state), state);
    QCOMPARE(QString::fromStdString(lookup.path), found);
    if (lookup.state == ShortNameLookup::State::Unclear)
        QCOMPARE(QString::fromStdString(lookup.reason),
                 QString("\"TELLOR~1.LNK\" in %1 could mean any of \"Tellora Talking Clock.lnk\", \"Tellora "
                         "Timer.lnk\", so none was removed.")
                     .arg(found));
}

QTEST_GUILESS_MAIN(TestUninstallSteps)
#include "TestUninstallSteps.moc"
