/*
 * Checks how settings travel between an INI file and the program: text conversions first, then
 * loading into option state, then writing the choices of a Properties value and loading them back.
 * The tests work on real files in one temporary folder that lives as long as the test object, and
 * a running number gives the generated files separate names, so no test sees another's keys. Many
 * slots are table-driven, with a _data slot supplying rows to the slot of the same name. Bad or
 * missing text is expected to end in a default, while a file that cannot be read or written has to
 * be reported.
 */
#include "settings/Conversions.h"
#include "settings/Options.h"
#include "settings/Properties.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Writes one setting through its entry and returns what reading it back through the entry gives.
using EntryRoundTrip = std::function<QVariant(SettingsStore&)>;
// Qt Test keeps column values as meta types, so a type used in addColumn and QFETCH has to be
// declared, at global scope and before its first use.
Q_DECLARE_METATYPE(EntryRoundTrip)
Q_DECLARE_METATYPE(Properties)

namespace {

// The key texts a file holds, "<absent>" for a key it lacks.
using KeyTexts = QMap<QString, QString>;

// Reads each key with a marker as its default, so a missing key shows up as different from one
// stored with empty text.
KeyTexts keyTexts(const SettingsStore& store, const QStringList& keys)
{
    KeyTexts texts;
    for (const QString& key : keys)
        texts.insert(key, store.ReadSetting(key, QStringLiteral("<absent>")));
    return texts;
}

// The fourteen keys the program stores. writeProperties compares both their texts and their number
// with the file, so a new setting has to be added here and to the expected texts there.
const QStringList kAllKeys{Setting::Interval.key,   Setting::Snooze.key,          Setting::SnoozeStart.key,
                           Setting::SnoozeStop.key, Setting::FemaleVoice.key,     Setting::Chime.key,
                           Setting::ChimeType.key,  Setting::CustomChimeFile.key, Setting::TheTimeIs.key,
                           Setting::AmPmHours.key,  Setting::HourMode.key,        Setting::Icon.key,
                           Setting::ToolTip.key,    Setting::ToolTipType.key};

} // namespace

// The settings store on a real INI file, and how LoadOptions turns its texts into the option state.
class TestSettings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Counts up before each use and is shared by the "s" and "entry" file names, so a row never
    // opens a file left by an earlier row.
    int m_fileNumber = 0;

    // A fresh INI file holding the given raw lines under [Options].
    QString writeIni(const QByteArray& body)
    {
        const QString path = m_dir.filePath(QStringLiteral("s%1.ini").arg(++m_fileNumber));
        QFile file(path);
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // string; stopping the whole run is the way out here.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        // The body goes in byte for byte, so a row can hold escaped keys or hand-typed ones. The
        // data reaches the disk when file is destroyed on return, before a caller opens a store on
        // the path.
        file.write("[Options]\n" + body);
        return path;
    }

private slots:
    void numberConversion_data();
    void numberConversion();
    void booleanConversion_data();
    void booleanConversion();
    void equalsOne_data();
    void equalsOne();

    void emptyStoreGivesFirstRunState();
    void loadOptions_data();
    void loadOptions();
    void handEditedKeysAreReadBack();
    void writeThenReadRoundTrips();
    void entriesWriteTheTextOfTheirKind_data();
    void entriesWriteTheTextOfTheirKind();
    void absentKeysReadAsTheirEntrysDefault();
    void toolTipTextsMatchTheirModes();
    void garbageEverywhereGivesDefaults();
    void quietPeriodTimes_data();
    void quietPeriodTimes();
    void writeProperties_data();
    void writeProperties();
    void writePropertiesSaysWhenNotWritten();
    void propertiesLeaveMutedAsItIs();
    void unreadableFileIsReportedAndNotRewritten();
};

// A number may carry blanks, a sign, a fraction or an exponent, and is rounded to a whole number
// that must fit 16 bits. Text that fails any of this gives no value, not zero or a clamped number,
// so the caller can fall back to its default.
void TestSettings::numberConversion_data()
{
    QTest::addColumn<QString>("text");
    // The marker lies outside the 16-bit range, so no real result can be mistaken for it.
    QTest::addColumn<int>("expected"); // -99999: absent
    QTest::newRow("plain") << "4" << 4;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("blanks") << "  7 " << 7;
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4, while 2.51 is past the
    // half and becomes 3.
    QTest::newRow("half to even down") << "2.5" << 2;
    QTest::newRow("half to even up") << "3.5" << 4;
    QTest::newRow("negative half") << "-2.5" << -2;
    QTest::newRow("above half") << "2.51" << 3;
    QTest::newRow("exponent") << "1e2" << 100;
    QTest::newRow("16-bit max") << "32767" << 32767;
    // One past the largest value counts as absent; it neither wraps to a negative number nor stays
    // at 32767.
    QTest::newRow("16-bit overflow") << "32768" << -99999;
    QTest::newRow("huge") << "1e30" << -99999;
    QTest::newRow("letters") << "abc" << -99999;
    // The whole text has to be a number; leading digits alone do not count.
    QTest::newRow("number then letters") << "3x" << -99999;
    QTest::newRow("empty") << "" << -99999;
    QTest::newRow("hex") << "0x10" << -99999;
    QTest::newRow("inf") << "inf" << -99999;
}

void TestSettings::numberConversion()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    const auto value = settingNumber(text);
    if (expected == -99999)
        QVERIFY(!value.has_value());
    else
        QCOMPARE(int(value.value_or(-12345)), expected);
}

// The words True and False match in any case, and a number is true unless it is zero, so -1 and 2
// are both on. Other words, and empty text, give no value.
void TestSettings::booleanConversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // 1 true, 0 false, -1 absent
    QTest::newRow("True") << "True" << 1;
    QTest::newRow("false any case") << "fAlSe" << 0;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("-1") << "-1" << 1;
    QTest::newRow("2") << "2" << 1;
    QTest::newRow("yes") << "yes" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestSettings::booleanConversion()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    const auto value = settingBoolean(text);
    // Folds the three outcomes into one int, so a missing value fails differently from a false
    // one.
    QCOMPARE(value.has_value() ? int(*value) : -1, expected);
}

// A stricter switch than the boolean above: only a number equal to 1 is on. So 2 is off here but
// true there, and the word True is no number and gives no value.
void TestSettings::equalsOne_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("1.0") << "1.0" << 1;
    QTest::newRow("2") << "2" << 0;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("True is not a number") << "True" << -1;
}

void TestSettings::equalsOne()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    const auto value = settingEqualsOne(text);
    QCOMPARE(value.has_value() ? int(*value) : -1, expected);
}

// The file does not exist, so what comes back is built from the entries' defaults alone. Each
// field is spelled out, so a changed default in OptionState cannot slip through unseen.
void TestSettings::emptyStoreGivesFirstRunState()
{
    const SettingsStore store(m_dir.filePath(QStringLiteral("absent.ini")));
    const LoadedOptions loaded = LoadOptions(store);
    OptionState expected;
    // The default stored for Interval is the index 2, which stands for 15 minutes.
    expected.IntervalMinutes = 15;
    expected.QuietPeriodOn = false;
    expected.FemaleVoice = true;
    expected.ChimeOn = true;
    expected.ChimeType = 2;
    expected.TheTimeIsOn = true;
    expected.AmPmHoursOn = true;
    expected.HourMode = 12;
    expected.Muted = false;
    expected.ToolTipMode = ToolTipMode::Date;
    expected.ToolTipFormat = 0;
    QCOMPARE(loaded.options, expected);
    QCOMPARE(loaded.iconNumber, 2);
    // Loading must not create the file as a side effect.
    QVERIFY(!QFile::exists(store.filePath()));
}

// Each row sets one key and checks one field; the other keys are absent and take their defaults.
// The keys are in the escaped form QSettings writes: %20 for a blank and a backslash for a slash.
void TestSettings::loadOptions_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("expected");
    // The file holds an index into a list of intervals, not minutes: 4 means 60 and 0 means 5. An
    // index outside the list, such as 7 or -1, gives the default of 15.
    QTest::newRow("Interval 4 -> 60") << QByteArray("Interval=4\n") << "IntervalMinutes" << 60;
    QTest::newRow("Interval 0 -> 5") << QByteArray("Interval=0\n") << "IntervalMinutes" << 5;
    QTest::newRow("Interval 7 -> 15") << QByteArray("Interval=7\n") << "IntervalMinutes" << 15;
    QTest::newRow("Interval -1 -> 15") << QByteArray("Interval=-1\n") << "IntervalMinutes" << 15;
    // Rounding comes before the lookup: 3.5 goes to the even 4, which is 60 minutes.
    QTest::newRow("Interval 3.5 rounds to 4") << QByteArray("Interval=3.5\n") << "IntervalMinutes" << 60;
    QTest::newRow("Snooze 1 on") << QByteArray("Snooze=1\n") << "QuietPeriodOn" << 1;
    QTest::newRow("Snooze True on") << QByteArray("Snooze=True\n") << "QuietPeriodOn" << 1;
    QTest::newRow("Female Voice False") << QByteArray("Female%20Voice=False\n") << "FemaleVoice" << 0;
    // The chime is on only when its number equals 1, so 2 switches it off, unlike the same number
    // in a boolean key.
    QTest::newRow("Chime 2 is off") << QByteArray("Chime=2\n") << "ChimeOn" << 0;
    QTest::newRow("Chime 0 is off") << QByteArray("Chime=0\n") << "ChimeOn" << 0;
    // Too large a type is replaced by the default 2, yet -1 in the next row passes unchanged, so
    // code that uses ChimeType has to cope with a negative value.
    QTest::newRow("Chime Type 5 -> 2") << QByteArray("Chime%20Type=5\n") << "ChimeType" << 2;
    QTest::newRow("Chime Type -1 stays") << QByteArray("Chime%20Type=-1\n") << "ChimeType" << -1;
    QTest::newRow("Chime Type 3") << QByteArray("Chime%20Type=3\n") << "ChimeType" << 3;
    QTest::newRow("The Time Is 0") << QByteArray("The%20Time%20Is=0\n") << "TheTimeIsOn" << 0;
    QTest::newRow("AM/PM/Hours 0") << QByteArray("AM\\PM\\Hours=0\n") << "AmPmHoursOn" << 0;
    QTest::newRow("12/24 Hours 24") << QByteArray("12\\24%20Hours=24\n") << "HourMode" << 24;
    // The hour mode is not limited to 12 and 24 on loading; 13 reaches the option state as it
    // stands.
    QTest::newRow("12/24 Hours 13 as read") << QByteArray("12\\24%20Hours=13\n") << "HourMode" << 13;
    QTest::newRow("Icon 7") << QByteArray("Icon=7\n") << "icon" << 7;
    // Icon numbers outside 1 to 10 load as 0, which means no icon was chosen from the numbered
    // ones.
    QTest::newRow("Icon 0 keeps own") << QByteArray("Icon=0\n") << "icon" << 0;
    QTest::newRow("Icon 11 keeps own") << QByteArray("Icon=11\n") << "icon" << 0;
    QTest::newRow("ToolTip Time") << QByteArray("ToolTip=Time\n") << "ToolTipMode" << 1;
    // The tooltip words are matched by exact case, so "time" is unknown and falls back to Date,
    // mode 2, while "Time" gives mode 1.
    QTest::newRow("ToolTip time lower case") << QByteArray("ToolTip=time\n") << "ToolTipMode" << 2;
    QTest::newRow("ToolTip Alarm") << QByteArray("ToolTip=Alarm\n") << "ToolTipMode" << 3;
    QTest::newRow("ToolTip Alarm no type") << QByteArray("ToolTip=Alarm\n") << "ToolTipFormat" << 0;
    QTest::newRow("ToolTip None") << QByteArray("ToolTip=None\n") << "ToolTipMode" << 4;
    QTest::newRow("ToolTip Type 5 as read") << QByteArray("ToolTip%20Type=5\n") << "ToolTipFormat" << 5;
}

void TestSettings::loadOptions()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, field);
    QFETCH(int, expected);
    const SettingsStore store(writeIni(ini));
    const LoadedOptions loaded = LoadOptions(store);
    const OptionState& o = loaded.options;
    // Turns the fields into ints under their names, so one table can check booleans, numbers and
    // the tooltip mode alike.
    const QMap<QString, int> fields{
        {"IntervalMinutes", o.IntervalMinutes}, {"QuietPeriodOn", o.QuietPeriodOn},
        {"FemaleVoice", o.FemaleVoice},         {"ChimeOn", o.ChimeOn},
        {"ChimeType", o.ChimeType},             {"TheTimeIsOn", o.TheTimeIsOn},
        {"AmPmHoursOn", o.AmPmHoursOn},         {"HourMode", o.HourMode},
        {"ToolTipMode", int(o.ToolTipMode)},         {"ToolTipFormat", o.ToolTipFormat},
        {"icon", loaded.iconNumber}};
    // Without this check a misspelt field name would read as 0 from the map and pass each row that
    // expects 0.
    QVERIFY(fields.contains(field));
    QCOMPARE(fields.value(field), expected);
}

// The store has to find keys typed with plain blanks and slashes as well as the escaped ones in
// the rows above.
void TestSettings::handEditedKeysAreReadBack()
{
    // Written by hand, the way a user edits the file: spaces and slashes in keys as they are.
    const SettingsStore store(writeIni("Snooze Start=10:30 PM\nAM/PM/Hours=0\n12/24 Hours=24\n"
                                       "Custom Chime File=/home/u/My Sounds/bell,long.wav\n"));
    QCOMPARE(store.ReadSetting(Setting::SnoozeStart.key, QString()), QStringLiteral("10:30 PM"));
    QCOMPARE(store.ReadSetting(Setting::AmPmHours.key, QString()), QStringLiteral("0"));
    QCOMPARE(store.ReadSetting(Setting::HourMode.key, QString()), QStringLiteral("24"));
    // Plain QSettings splits an unquoted value at its comma into a list; the store must hand back
    // the whole path as one text.
    QCOMPARE(store.ReadSetting(Setting::CustomChimeFile.key, QString()),
             QStringLiteral("/home/u/My Sounds/bell,long.wav"));
}

// Writes each key with blanks and a comma in the value, then reads all of them through a second
// store, so the texts must have come from the file and not from anything the writer holds.
void TestSettings::writeThenReadRoundTrips()
{
    // Neither folder exists yet; the first write has to create both.
    const QString path = m_dir.filePath(QStringLiteral("sub/dir/written.ini"));
    SettingsStore writer(path);
    const QStringList keys{Setting::Interval.key,   Setting::Snooze.key,          Setting::SnoozeStart.key,
                           Setting::SnoozeStop.key, Setting::FemaleVoice.key,     Setting::Chime.key,
                           Setting::ChimeType.key,  Setting::CustomChimeFile.key, Setting::TheTimeIs.key,
                           Setting::AmPmHours.key,  Setting::HourMode.key,        Setting::Icon.key,
                           Setting::ToolTip.key,    Setting::ToolTipType.key};
    for (const QString& key : keys)
        QVERIFY(writer.WriteSetting(key, key + QStringLiteral(" value, with comma")));
    const SettingsStore reader(path);
    for (const QString& key : keys)
        QCOMPARE(reader.ReadSetting(key, QString()), key + QStringLiteral(" value, with comma"));
    // The new file must not be readable by the group or by others.
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

// Each row carries a small function that writes through a typed entry and reads back through the
// same entry. The test can then check two things: the typed value returned and the exact text
// stored.
void TestSettings::entriesWriteTheTextOfTheirKind_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<EntryRoundTrip>("roundTrip");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QVariant>("readBack");

    // The entry is captured by reference and used only later, when the row runs, so it must be an
    // object that lives that long, as the Setting entries do. The value is copied into the
    // function.
    const auto entry = [](const auto& setting, auto value) {
        return EntryRoundTrip([&setting, value](SettingsStore& store) {
            if (!writeSetting(store, setting, value))
                return QVariant();
            // The variant takes the entry's own reading type, so a row also pins whether an entry
            // reads as int, bool or text. A failed write returns an empty variant instead, which
            // matches no row.
            return QVariant::fromValue(readSetting(store, setting));
        });
    };
    QTest::newRow("number") << Setting::Interval.key << entry(Setting::Interval, 4) << "4" << QVariant(4);
    QTest::newRow("negative number") << Setting::ChimeType.key << entry(Setting::ChimeType, -1) << "-1"
                                     << QVariant(-1);
    QTest::newRow("boolean on") << Setting::Snooze.key << entry(Setting::Snooze, true) << "True"
                                << QVariant(true);
    QTest::newRow("boolean off") << Setting::FemaleVoice.key << entry(Setting::FemaleVoice, false) << "False"
                                 << QVariant(false);
    // These entries store 1 and 0, where the boolean entries above store True and False. Both read
    // back as bool, but the texts in the file must keep their kind.
    QTest::newRow("equals one, on") << Setting::Chime.key << entry(Setting::Chime, true) << "1"
                                    << QVariant(true);
    QTest::newRow("equals one, off") << Setting::AmPmHours.key << entry(Setting::AmPmHours, false) << "0"
                                     << QVariant(false);
    // A time is written from a QTime but read back as text, so readBack is a string here. Turning
    // that text into a time is left to readQuietPeriod.
    QTest::newRow("time of day, evening")
        << Setting::SnoozeStart.key << entry(Setting::SnoozeStart, QTime(22, 30)) << "10:30 PM"
        << QVariant(QStringLiteral("10:30 PM"));
    // Seconds are cut off, not rounded: 06:05:59 is stored as 06:05 AM.
    QTest::newRow("time of day, seconds dropped")
        << Setting::SnoozeStop.key << entry(Setting::SnoozeStop, QTime(6, 5, 59)) << "06:05 AM"
        << QVariant(QStringLiteral("06:05 AM"));
    QTest::newRow("text with comma") << Setting::CustomChimeFile.key
                                     << entry(Setting::CustomChimeFile, QStringLiteral("/s/bell, long.wav"))
                                     << "/s/bell, long.wav" << QVariant(QStringLiteral("/s/bell, long.wav"));
    QTest::newRow("text") << Setting::ToolTip.key << entry(Setting::ToolTip, QStringLiteral("Alarm"))
                          << "Alarm" << QVariant(QStringLiteral("Alarm"));
}

void TestSettings::entriesWriteTheTextOfTheirKind()
{
    QFETCH(QString, key);
    QFETCH(EntryRoundTrip, roundTrip);
    QFETCH(QString, stored);
    QFETCH(QVariant, readBack);
    // Starts without a file, so the stored text can only come from this row's write.
    SettingsStore store(m_dir.filePath(QStringLiteral("entry%1.ini").arg(++m_fileNumber)));
    QCOMPARE(roundTrip(store), readBack);
    QCOMPARE(store.ReadSetting(key, QString()), stored);
}

// The file has the section but none of its keys.
void TestSettings::absentKeysReadAsTheirEntrysDefault()
{
    // Each reader's default when the key is missing; the first-run state is built from these.
    const SettingsStore store(writeIni(""));
    QCOMPARE(readSetting(store, Setting::Interval), 2);
    QCOMPARE(readSetting(store, Setting::Snooze), false);
    QCOMPARE(readSetting(store, Setting::SnoozeStart), QStringLiteral("12:00 AM"));
    // The default text has no leading zero, while a written time does: saving the same hour stores
    // 06:00 AM.
    QCOMPARE(readSetting(store, Setting::SnoozeStop), QStringLiteral("6:00 AM"));
    QCOMPARE(readSetting(store, Setting::FemaleVoice), true);
    QCOMPARE(readSetting(store, Setting::Chime), true);
    QCOMPARE(readSetting(store, Setting::ChimeType), 2);
    QCOMPARE(readSetting(store, Setting::CustomChimeFile), QString());
    QCOMPARE(readSetting(store, Setting::TheTimeIs), true);
    QCOMPARE(readSetting(store, Setting::AmPmHours), true);
    QCOMPARE(readSetting(store, Setting::HourMode), 12);
    QCOMPARE(readSetting(store, Setting::Icon), 2);
    QCOMPARE(readSetting(store, Setting::ToolTip), QStringLiteral("Date"));
    QCOMPARE(readSetting(store, Setting::ToolTipType), 0);
    // The default exists both as text and as a time, and the two must name the same moment: 12:00
    // AM is 00:00 and 6:00 AM is 06:00.
    QCOMPARE(Setting::SnoozeStart.fallbackTime(), QTime(0, 0));
    QCOMPARE(Setting::SnoozeStop.fallbackTime(), QTime(6, 0));
}

void TestSettings::toolTipTextsMatchTheirModes()
{
    // What writeProperties stores for a mode is what LoadOptions reads back as that mode.
    for (const ToolTipMode mode : {ToolTipMode::Time, ToolTipMode::Date, ToolTipMode::Alarm, ToolTipMode::None})
        QCOMPARE(toolTipModeForText(textForToolTipMode(mode)), mode);
    // The loop above would pass with any four distinct words used both ways; these lines fix the
    // very words that existing files hold.
    QCOMPARE(textForToolTipMode(ToolTipMode::Date), QStringLiteral("Date"));
    QCOMPARE(textForToolTipMode(ToolTipMode::Time), QStringLiteral("Time"));
    QCOMPARE(textForToolTipMode(ToolTipMode::Alarm), QStringLiteral("Alarm"));
    QCOMPARE(textForToolTipMode(ToolTipMode::None), QStringLiteral("None"));
}

// Each key given here holds text its entry cannot use: words, empty text, control bytes, or 1e30,
// which is a number but far too large. One bad key must not spoil the others, and the outcome
// equals a default-built state.
void TestSettings::garbageEverywhereGivesDefaults()
{
    const QByteArray garbage = "Interval=zz\nSnooze=maybe\nFemale%20Voice=\nChime=on\nChime%20Type=abc\n"
                               "The%20Time%20Is=--\nAM\\PM\\Hours=x\n12\\24%20Hours=1e30\nIcon=\x01\x02\n"
                               "ToolTip%20Type=q\n";
    const SettingsStore store(writeIni(garbage));
    const LoadedOptions loaded = LoadOptions(store);
    QCOMPARE(loaded.options, OptionState());
    QCOMPARE(loaded.iconNumber, 2);
}

void TestSettings::quietPeriodTimes_data()
{
    // The same text in both keys; an invalid expected time is that key's default (00:00, 06:00).
    QTest::addColumn<QString>("text"); // null: the keys are absent
    // An invalid QTime stands for "use the default", because the two keys have different defaults
    // and one column could not hold both.
    QTest::addColumn<QTime>("expected");
    QTest::newRow("as stored, evening") << "10:30 PM" << QTime(22, 30);
    QTest::newRow("as stored, morning") << "06:05 AM" << QTime(6, 5);
    QTest::newRow("an older stored form") << "6:00 am" << QTime(6, 0);
    QTest::newRow("24 hours") << "22:30" << QTime(22, 30);
    QTest::newRow("seconds") << "10:30:15 PM" << QTime(22, 30, 15);
    // Without minutes an hour is accepted if AM or PM follows it, so 10 PM is 22:00, but the bare
    // 10 further down is refused.
    QTest::newRow("hand-edited 10 PM") << "10 PM" << QTime(22, 0);
    QTest::newRow("hand-edited 10pm") << "10pm" << QTime(22, 0);
    // A dot may stand in place of the colon.
    QTest::newRow("hand-edited 22.30") << "22.30" << QTime(22, 30);
    QTest::newRow("hand-edited 7:05 a.m.") << "7:05 a.m." << QTime(7, 5);
    // Twelve is the odd case of the 12-hour clock: 12 am is hour 0 and 12 pm stays hour 12.
    QTest::newRow("12 am is midnight") << "12 am" << QTime(0, 0);
    QTest::newRow("12 pm is noon") << "12 PM" << QTime(12, 0);
    QTest::newRow("blanks around") << "  6:15 pm " << QTime(18, 15);
    QTest::newRow("hour past the day") << "25:99" << QTime();
    // An hour above 12 cannot be combined with PM, so the text is refused as a whole and not read
    // as 13:00.
    QTest::newRow("13 PM") << "13 PM" << QTime();
    QTest::newRow("an hour alone") << "10" << QTime();
    QTest::newRow("words") << "half past ten" << QTime();
    QTest::newRow("a number") << "1e30" << QTime();
    // Empty text and a null string are different rows: the first writes both keys with nothing
    // after the equals sign, the second writes no keys at all.
    QTest::newRow("empty") << "" << QTime();
    QTest::newRow("absent") << QString() << QTime();
}

void TestSettings::quietPeriodTimes()
{
    QFETCH(QString, text);
    QFETCH(QTime, expected);
    // isNull, not isEmpty, keeps those two cases apart; with isEmpty the empty row would never
    // reach the file.
    const QByteArray lines =
        text.isNull() ? QByteArray() : ("Snooze Start=" + text + "\nSnooze Stop=" + text + "\n").toUtf8();
    const SettingsStore store(writeIni(lines));
    const QuietPeriod period = readQuietPeriod(store);
    // Each end falls back on its own: for 25:99 the start becomes 00:00 and the stop 06:00.
    QCOMPARE(period.start, expected.isValid() ? expected : QTime(0, 0));
    QCOMPARE(period.stop, expected.isValid() ? expected : QTime(6, 0));
    // The file keeps the text as it was (less the blanks around it, which the INI format drops); the
    // dialog shows it so.
    QCOMPARE(readSetting(store, Setting::SnoozeStart),
             text.isNull() ? QStringLiteral("12:00 AM") : text.trimmed());
}

// Each row pairs a Properties value with only those texts that differ from the base in
// writeProperties. Properties left at their defaults are the first-run choice, so a row sets just
// the fields it is about.
void TestSettings::writeProperties_data()
{
    // Written over a file that already holds a custom chime file and a tooltip format.
    QTest::addColumn<Properties>("properties");
    QTest::addColumn<KeyTexts>("changed"); // the keys whose text differs from the first-run choice's
    QTest::newRow("first-run choice") << Properties{} << KeyTexts{};
    {
        Properties p;
        p.quietPeriodOn = true;
        // The 30 seconds are there to be dropped: 22:15:30 is stored as 10:15 PM.
        p.quietStart = QTime(22, 15, 30);
        p.quietStop = QTime(7, 5);
        QTest::newRow("quiet period, written as Medium Time")
            << p << KeyTexts{{"Snooze", "True"}, {"Snooze Start", "10:15 PM"}, {"Snooze Stop", "07:05 AM"}};
    }
    {
        Properties p;
        // The index itself is stored, not the minutes; loaded again, 4 becomes 60 minutes.
        p.intervalIndex = 4;
        p.femaleVoice = false;
        p.chimeOn = false;
        p.chimeType = 0;
        p.theTimeIsOn = false;
        p.amPmHoursOn = false;
        p.hourMode = 24;
        QTest::newRow("male, 24 hours, nothing extra")
            << p << KeyTexts{{"Interval", "4"},    {"Female Voice", "False"}, {"Chime", "0"},
                             {"Chime Type", "0"},  {"The Time Is", "0"},      {"AM/PM/Hours", "0"},
                             {"12/24 Hours", "24"}};
    }
    {
        Properties p;
        // A file name is given but the type is not the custom one, so the name must be ignored and
        // /old/bell.wav stays in the file.
        p.chimeType = 1;
        p.customChimeFile = QStringLiteral("/new/gong.wav");
        QTest::newRow("a recorded chime leaves the stored file") << p << KeyTexts{{"Chime Type", "1"}};
    }
    {
        Properties p;
        p.chimeType = Properties::kCustomChime;
        p.customChimeFile = QStringLiteral("/new/gong, long.wav");
        QTest::newRow("the custom chime stores its file")
            << p << KeyTexts{{"Chime Type", "3"}, {"Custom Chime File", "/new/gong, long.wav"}};
    }
    {
        Properties p;
        // Having no icon chosen is stored as 11, a number outside 1 to 10, which loads as 0 again;
        // so the last check in writeProperties holds for this row too.
        p.iconNumber = 0;
        QTest::newRow("no icon pressed stores 11") << p << KeyTexts{{"Icon", "11"}};
        // The same p is changed and used again. That works because the row above took its own copy
        // when it was streamed in.
        p.iconNumber = 10;
        QTest::newRow("the last icon") << p << KeyTexts{{"Icon", "10"}};
    }
    {
        Properties p;
        p.toolTipMode = ToolTipMode::Time;
        p.toolTipFormat = 1;
        QTest::newRow("time tooltip, 24 hours") << p << KeyTexts{{"ToolTip", "Time"}, {"ToolTip Type", "1"}};
        p.toolTipMode = ToolTipMode::Alarm;
        // With no format given, the key ToolTip Type is left alone and keeps the 2 already in the
        // file. The row lists it because the base expects 0.
        p.toolTipFormat.reset();
        QTest::newRow("alarm tooltip keeps the stored format")
            << p << KeyTexts{{"ToolTip", "Alarm"}, {"ToolTip Type", "2"}};
        p.toolTipMode = ToolTipMode::None;
        QTest::newRow("no tooltip keeps the stored format")
            << p << KeyTexts{{"ToolTip", "None"}, {"ToolTip Type", "2"}};
    }
    {
        Properties p;
        p.autostart = true;
        QTest::newRow("autostart is no key") << p << KeyTexts{};
    }
}

void TestSettings::writeProperties()
{
    QFETCH(Properties, properties);
    QFETCH(KeyTexts, changed);
    // The two old values show which keys are overwritten and which are spared: the chime file
    // survives unless the custom chime is chosen, the format unless none is given.
    SettingsStore store(writeIni("Custom Chime File=/old/bell.wav\nToolTip Type=2\n"));
    // Read before writing, because withProperties needs the old state for what the choice leaves
    // open, such as a tooltip format that was not given.
    const OptionState before = LoadOptions(store).options;
    // The leading colons are needed: inside this class the plain name means the test slot, which
    // hides the free function.
    QVERIFY(::writeProperties(store, properties));

    // The texts for the first-run choice over the file above. Each text is spelled in full, with
    // the leading zero in 06:00 AM, so a change in the stored form is noticed.
    KeyTexts expected{{"Interval", "2"},
                      {"Snooze", "False"},
                      {"Snooze Start", "12:00 AM"},
                      {"Snooze Stop", "06:00 AM"},
                      {"Female Voice", "True"},
                      {"Chime", "1"},
                      {"Chime Type", "2"},
                      {"Custom Chime File", "/old/bell.wav"},
                      {"The Time Is", "1"},
                      {"AM/PM/Hours", "1"},
                      {"12/24 Hours", "12"},
                      {"Icon", "2"},
                      {"ToolTip", "Date"},
                      {"ToolTip Type", "0"}};
    // insert replaces the base text of a key, so the row's texts win.
    for (auto it = changed.begin(); it != changed.end(); ++it)
        expected.insert(it.key(), it.value());
    QCOMPARE(keyTexts(store, kAllKeys), expected);
    // Counted with QSettings itself, so an extra key, for example one for autostart, would be
    // noticed although keyTexts never asks for it.
    QCOMPARE(QSettings(store.filePath(), QSettings::IniFormat).allKeys().size(), kAllKeys.size());

    // What the file now holds is what the program puts in force.
    const LoadedOptions loaded = LoadOptions(store);
    // The state can be reached in two ways, by loading the file or by applying the choice to the
    // old state, and both must agree. If they drift apart, the program would behave differently
    // after a restart.
    QCOMPARE(loaded.options, withProperties(before, properties));
    QCOMPARE(loaded.iconNumber, properties.iconNumber);
}

void TestSettings::writePropertiesSaysWhenNotWritten()
{
    // Under a plain file no settings file can be made.
    const QString blocker = writeIni("");
    // The path treats an existing plain file as a folder, so neither the folder nor the file can
    // be created, and the failure has to come back through the return value.
    SettingsStore store(blocker + QStringLiteral("/Tellora.ini"));
    QVERIFY(!::writeProperties(store, Properties{}));
}

void TestSettings::propertiesLeaveMutedAsItIs()
{
    // Muted and silenced by the quiet period: the choice brings back the interval, not the sound.
    OptionState inForce;
    inForce.Muted = true;
    inForce.IntervalMinutes = 0;
    inForce.ToolTipFormat = 2;
    Properties p;
    // Index 3 is 30 minutes, which replaces the 0 that the quiet period had left in force.
    p.intervalIndex = 3;
    p.toolTipMode = ToolTipMode::None;
    // With no format in the choice, the 2 already in force is kept.
    p.toolTipFormat.reset();
    const OptionState chosen = withProperties(inForce, p);
    QVERIFY(chosen.Muted);
    QCOMPARE(chosen.IntervalMinutes, 30);
    QCOMPARE(chosen.ToolTipMode, ToolTipMode::None);
    QCOMPARE(chosen.ToolTipFormat, 2);
}

// A folder stands where the file should be, which cannot be read as settings. The problem text
// names the path, loading still gives the defaults, and the folder is left as it was.
void TestSettings::unreadableFileIsReportedAndNotRewritten()
{
    const QString folder = m_dir.filePath(QStringLiteral("folder.ini"));
    QVERIFY(QDir().mkpath(folder));
    const SettingsStore store(folder);
    QVERIFY(store.readProblem().contains(folder));
    QCOMPARE(LoadOptions(store).options, OptionState());
    QVERIFY(QFileInfo(folder).isDir());

    // The counterpart: a readable file must give an empty problem text, or a caller could not tell
    // the two apart.
    const SettingsStore fine(writeIni("Interval=1\n"));
    QVERIFY(fine.readProblem().isEmpty());
}

// Runs the slots under QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestSettings)
#include "TestSettings.moc"
