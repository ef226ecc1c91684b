/*
 * Feeds damaged settings files to the whole program and checks what each reader makes of them.
 * badSettings_data() pairs INI text, or a kind of broken file, with the values that should differ
 * from the defaults; badSettings() writes the file, starts the program, ticks through a day,
 * announces the time and opens and cancels the dialog, comparing a FileState snapshot between the
 * stages to show that nothing was written. The remaining tests take the writing side: what Apply
 * and OK store, the file's permission bits, and whether a failed save is logged.
 */
#include "platform/Logging.h"
#include "platform/NamedFormats.h"
#include "platform/real/PulseSoundOutput.h"
#include "settings/Conversions.h"
#include "settings/ui/PropertiesDialog.h"
#include "tray/TrayFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a reader should end up with: the first-run state unless a field is named here. Names are
// those of OptionState, "icon" (0: the program's own), and the dialog's controls ("dlg ...").
using Expect = QMap<QString, int>;

// These two are named because the expectations pick out a bad text by its bytes. They must stay
// above kBadValues, which copies them: objects of one source file are initialised from top to
// bottom.
const QByteArray kFraction = "0.5";
const QByteArray kHuge = "1e30";

// The bad texts each key is given. A row's expectations list only what differs from the defaults.
struct BadValue
{
    const char* name;
    QByteArray text;
};
// Each text is tried on every key passed to addValueRows(), so a new entry here needs a look at
// each expectation below. The binary text gives its length of 7, since it holds a zero byte that
// would end a plain C string early.
const QList<BadValue> kBadValues = {
    {"empty", ""},
    {"letters", "abc"},
    {"huge", kHuge},
    {"negative", "-1"},
    {"fraction", kFraction},
    {"inner blank", "1 0"},
    {"binary", QByteArray("\x01\x02\xfe\xff\x7f\x00z", 7)},
    {"100 kB", QByteArray(100000, '7')},
};

// A snapshot for telling whether a path was touched. The modification time is there to catch a
// rewrite with the same bytes, and the listing to catch a new entry when the path is a folder. The
// defaulted == compares all the fields.
struct FileState
{
    bool exists = false;
    bool isDir = false;
    QByteArray bytes;
    QDateTime modified;
    QStringList listing;
    bool operator==(const FileState&) const = default;
};

FileState fileState(const QString& path)
{
    const QFileInfo info(path);
    FileState state;
    state.exists = info.exists();
    state.isDir = info.isDir();
    state.modified = info.lastModified();
    if (state.isDir) {
        state.listing = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    } else {
        // If the file cannot be opened, bytes stays empty in both snapshots, and existence and
        // modification time are left to show a change.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            state.bytes = file.readAll();
    }
    return state;
}

// Sets or clears the immutable attribute, which stops even root from changing a folder's entries.
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The present flags are read first, so that just the immutable bit changes and the others are
    // written back as they were. Either ioctl fails where the file system has no such flags, and
    // setting the bit also needs a privilege, so the caller must be ready for false.
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Minutes after midnight: 0 is 12:00 AM and 6 * 60 is 6:00 AM, the period in force when the
// settings give no usable one. Both keys are read by these two functions alone. The other
// comparisons walk their own tables of defaults, so a key missing from those tables is not checked
// there.
int quietFromMinute(const Expect& e) { return e.value(QStringLiteral("quiet from"), 0); }
int quietUntilMinute(const Expect& e) { return e.value(QStringLiteral("quiet until"), 6 * 60); }

} // namespace

// Hand-edited settings with text no dialog writes: every reader falls back to its default where a
// value is unusable, nothing crashes, and only OK or Apply ever writes the file.
class TestBadSettings : public QObject
{
    Q_OBJECT

private slots:
    void badSettings_data();
    void badSettings();
    void okAndApplyWriteUsableValues();
    void settingsFileIsOwnerOnlyWhateverTheUmask();
    void saveSaysWhetherTheFileWasWritten_data();
    void saveSaysWhetherTheFileWasWritten();

private:
    // Adds one test row for each bad value, named after the key and the value. extra holds whole
    // lines, each with its newline, that set the scene before the line under test; expect turns a
    // bad value into the differences from the defaults.
    void addValueRows(const char* key, const QByteArray& keyText, const QByteArray& extra,
                      const std::function<Expect(const BadValue&)>& expect);
};

void TestBadSettings::addValueRows(const char* key, const QByteArray& keyText, const QByteArray& extra,
                                   const std::function<Expect(const BadValue&)>& expect)
{
    for (const BadValue& value : kBadValues) {
        // For Interval and the text "abc" the file is "[Options]", then "Interval=abc". The empty
        // first column tells badSettings() to take the text as it is.
        QTest::addRow("%s: %s", key, value.name)
            << QString() << QByteArray("[Options]\n" + extra + keyText + '=' + value.text + '\n') << expect(value);
    }
}

void TestBadSettings::badSettings_data()
{
    QTest::addColumn<QString>("kind");       // empty: the INI text as given; else a kind of broken file
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<Expect>("expected");

    const auto is = [](const BadValue& v, const QByteArray& text) { return v.text == text; };

    addValueRows("Interval", "Interval", "", [&](const BadValue& v) {
        // 0.5 ends at entry 0 of the dialog's list, which is 5 minutes. The other texts, -1 and
        // 1e30 among them, leave the default, entry 2 or 15 minutes.
        return is(v, kFraction) ? Expect{{"IntervalMinutes", 5}, {"dlg interval", 0}} : Expect{};
    });
    // A huge, negative or fractional number is a number, so it switches the quiet period on.
    addValueRows("Snooze", "Snooze", "", [&](const BadValue& v) {
        const bool on = is(v, kHuge) || is(v, "-1") || is(v, kFraction);
        return on ? Expect{{"QuietPeriodOn", 1}, {"dlg quiet", 1}} : Expect{};
    });
    // A fraction is a time in the dotted form the dialog takes ("22.30"): "0.5" is five past midnight.
    addValueRows("Snooze Start", "Snooze Start", "Snooze=True\nSnooze Stop=8:00 AM\n",
                 [&](const BadValue& v) {
                     // The period is on and ends at 8:00 AM, minute 480, so the walk through the
                     // day shows which start was taken. With 0.5 the tick at 00:00 is still
                     // outside the period and the one at 00:05 is inside; with the default both
                     // are inside.
                     return Expect{{"QuietPeriodOn", 1},
                                   {"dlg quiet", 1},
                                   {"quiet from", is(v, kFraction) ? 5 : 0},
                                   {"quiet until", 8 * 60}};
                 });
    addValueRows("Snooze Stop", "Snooze Stop", "Snooze=True\nSnooze Start=2:00 AM\n", [&](const BadValue& v) {
        // With 0.5 the stop, minute 5, comes before the start, minute 120. The period then runs
        // over midnight, and only 00:05 to 02:00 lies outside it.
        return Expect{{"QuietPeriodOn", 1},
                      {"dlg quiet", 1},
                      {"quiet from", 2 * 60},
                      {"quiet until", is(v, kFraction) ? 5 : 6 * 60}};
    });
    // This option is on by default, so a text read as true and a text that falls back end the same
    // way, and no value needs an exception.
    addValueRows("Female Voice", "Female Voice", "", [](const BadValue&) { return Expect{}; });
    // For options that are on when the stored number is 1: another number switches them off, while
    // text that is no number leaves them on. The two names are captured by value because the
    // returned function outlives this call's parameters; is lives as long as the surrounding
    // function.
    const auto equalsOne = [&](const char* field, const char* control) {
        return [&is, field, control](const BadValue& v) {
            const bool off = is(v, kHuge) || is(v, "-1") || is(v, kFraction);
            return off ? Expect{{field, 0}, {control, 0}} : Expect{};
        };
    };
    addValueRows("Chime", "Chime", "", equalsOne("ChimeOn", "dlg chime"));
    // -1 goes into the program's state as read, while the dialog's list stays at its default entry
    // 2. 0.5 becomes 0 in both places.
    addValueRows("Chime Type", "Chime Type", "", [&](const BadValue& v) {
        if (is(v, "-1"))
            return Expect{{"ChimeType", -1}};
        return is(v, kFraction) ? Expect{{"ChimeType", 0}, {"dlg chime type", 0}} : Expect{};
    });
    // Type 3 is what brings the custom file into play, so each bad text is handed on as a path.
    // The type itself must stay 3 whatever the path is.
    addValueRows("Custom Chime File", "Custom Chime File", "Chime Type=3\n", [](const BadValue&) {
        return Expect{{"ChimeType", 3}, {"dlg chime type", 3}};
    });
    addValueRows("The Time Is", "The Time Is", "", equalsOne("TheTimeIsOn", "dlg the time is"));
    addValueRows("AM/PM/Hours", "AM/PM/Hours", "", equalsOne("AmPmHoursOn", "dlg am/pm"));
    // Taken as read: the composer then says neither 12- nor 24-hour forms' markers.
    addValueRows("12/24 Hours", "12/24 Hours", "", [&](const BadValue& v) {
        // The default is mode 12 at entry 0. The modes -1 and 0 are both shown as entry 1.
        if (is(v, "-1"))
            return Expect{{"HourMode", -1}, {"dlg hour mode", 1}};
        return is(v, kFraction) ? Expect{{"HourMode", 0}, {"dlg hour mode", 1}} : Expect{};
    });
    addValueRows("Icon", "Icon", "", [&](const BadValue& v) {
        // Zero in "dlg icon" means that none of the icon buttons is pressed.
        return is(v, "-1") || is(v, kFraction) ? Expect{{"icon", 0}, {"dlg icon", 0}} : Expect{};
    });
    addValueRows("ToolTip", "ToolTip", "", [](const BadValue&) { return Expect{}; });
    addValueRows("ToolTip Type", "ToolTip Type", "", [&](const BadValue& v) {
        return is(v, "-1") ? Expect{{"ToolTipFormat", -1}} : Expect{};
    });

    // Files a user would not write: the chime file itself is the bad part.
    for (const char* special : {"folder", "fifo", "/dev/zero", "text", "truncated wave", "blanks and quotes"}) {
        // The INI text stops before the file name, because most of these paths lie in the test's
        // own temporary folder. badSettings() makes the file and appends the line.
        QTest::addRow("Custom Chime File: %s", special)
            << QStringLiteral("chime ") + QLatin1String(special) << QByteArray("[Options]\nChime Type=3\n")
            << Expect{{"ChimeType", 3}, {"dlg chime type", 3}};
    }

    // Broken files.
    QTest::newRow("settings file is a folder") << "folder" << QByteArray() << Expect{};
    QTest::newRow("settings folder is a file") << "under a file" << QByteArray() << Expect{};
    // Interval=4 would give 60 minutes, as the next row shows, so finding the default here proves
    // that the text was not read.
    QTest::newRow("settings file unreadable") << "unreadable" << QByteArray("[Options]\nInterval=4\n") << Expect{};
    QTest::newRow("truncated mid-line") << QString() << QByteArray("[Options]\nInterval=4\nChime Ty")
                                        << Expect{{"IntervalMinutes", 60}, {"dlg interval", 4}};
    QTest::newRow("truncated mid-%-escape in a key")
        << QString() << QByteArray("[Options]\nInterval=0\nThe%2") << Expect{{"IntervalMinutes", 5}, {"dlg interval", 0}};
    // The lines before the cut keep their effect: Icon is 7, and the tooltip with the broken
    // escape falls back to its default.
    QTest::newRow("truncated mid-%-escape in a value")
        << QString() << QByteArray("[Options]\nIcon=7\nToolTip=Tim%6") << Expect{{"icon", 7}, {"dlg icon", 7}};
    QTest::newRow("truncated mid-value") << QString() << QByteArray("[Options]\nChime=0\nToolTip=Ti")
                                         << Expect{{"ChimeOn", 0}, {"dlg chime", 0}};
    QTest::newRow("truncated mid-section") << QString() << QByteArray("[Opti") << Expect{};
    // "dlg voice" follows the button for the other voice, so it is 1 when FemaleVoice is 0.
    QTest::newRow("truncated in a quoted value")
        << QString() << QByteArray("[Options]\nFemale Voice=False\nToolTip=\"Ti") << Expect{{"FemaleVoice", 0}, {"dlg voice", 1}};
    QTest::newRow("truncated in a \\x escape")
        << QString() << QByteArray("[Options]\nThe Time Is=0\nToolTip=\\x00") << Expect{{"TheTimeIsOn", 0}, {"dlg the time is", 0}};
}

void TestBadSettings::badSettings()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, ini);
    QFETCH(Expect, expected);

    TrayFixture f;
    QVERIFY(QDir().mkpath(QFileInfo(f.settingsPath()).absolutePath()));
    const QString chimeDir = f.dir.filePath(QStringLiteral("chimes"));
    QVERIFY(QDir().mkpath(chimeDir));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(f.settingsPath()));
    } else if (kind == QLatin1String("under a file")) {
        // The settings folder is a plain file, so nothing below it can be opened, even by root.
        QVERIFY(QDir(QFileInfo(f.settingsPath()).absolutePath()).removeRecursively());
        QFile blocker(QFileInfo(f.settingsPath()).absolutePath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("[Options]\nInterval=4\n");
    } else {
        QByteArray content = ini;
        if (kind.startsWith(QLatin1String("chime "))) {
            // Six is the length of "chime ". What remains is used as the path unless a branch
            // below replaces it, which is how /dev/zero gets through unchanged.
            const QString special = kind.mid(6);
            QString path = special;
            if (special == QLatin1String("folder")) {
                path = chimeDir;
            } else if (special == QLatin1String("fifo")) {
                path = f.dir.filePath(QStringLiteral("chimes/pipe.wav"));
                // No one writes to this pipe, so a plain blocking open for reading would wait
                // forever. A reader has to turn it down before that.
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            } else if (special == QLatin1String("text")) {
                path = f.dir.filePath(QStringLiteral("chimes/notes.wav"));
                QFile text(path);
                QVERIFY(text.open(QIODevice::WriteOnly));
                text.write("[Options]\nnot a sound\n");
            } else if (special == QLatin1String("truncated wave")) {
                // A header that promises a second of sound, and four bytes of it.
                path = f.dir.filePath(QStringLiteral("chimes/cut.wav"));
                // The first 48 bytes of a real clip: 44 of header and 4 of sound.
                QByteArray wave = ClipPlayer::clipBytes(303).left(48);
                QFile cut(path);
                QVERIFY(cut.open(QIODevice::WriteOnly));
                cut.write(wave);
            } else if (special == QLatin1String("blanks and quotes")) {
                path = f.dir.filePath(QStringLiteral("chimes/My \"big\" bell's.wav"));
                QFile good(path);
                QVERIFY(good.open(QIODevice::WriteOnly));
                good.write(ClipPlayer::clipBytes(303));
            }
            // As a user would type it: the quotes of the file name escaped for the INI format.
            QByteArray value = path.toUtf8();
            value.replace('"', "\\\"");
            content += "Custom Chime File=" + value + '\n';
        }
        QFile file(f.settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        if (kind == QLatin1String("unreadable")) {
            // Root reads a file whatever its permission bits say, so the row would prove nothing
            // there.
            if (::geteuid() == 0)
                QSKIP("file permissions do not bind root");
            QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        }
    }
    // With a plain file in place of the folder the settings path cannot exist, so the blocking
    // file is watched instead.
    const QString watched = kind == QLatin1String("under a file") ? QFileInfo(f.settingsPath()).absolutePath()
                                                                  : f.settingsPath();
    // Taken before the program starts, so that a write during start-up shows as well.
    const FileState before = fileState(watched);
    const SettingsStore store = f.store();

    // Start-up.
    Program& program = f.start();
    // Has to refer to the live state: the loop below reads the interval through o after every tick
    // and expects it to change.
    const OptionState& o = program.options();
    const Expect fields{{"IntervalMinutes", o.IntervalMinutes}, {"QuietPeriodOn", o.QuietPeriodOn},
                        {"FemaleVoice", o.FemaleVoice},         {"ChimeOn", o.ChimeOn},
                        {"ChimeType", o.ChimeType},             {"TheTimeIsOn", o.TheTimeIsOn},
                        {"AmPmHoursOn", o.AmPmHoursOn},         {"HourMode", o.HourMode},
                        {"ToolTipMode", int(o.ToolTipMode)},         {"ToolTipFormat", o.ToolTipFormat},
                        {"Muted", o.Muted},                     {"icon", LoadOptions(store).iconNumber}};
    const OptionState first;
    // The values of a program without settings. A row's expected values replace single entries,
    // and the comparison below joins key and value into one text, so that a failure names the
    // field.
    const Expect defaults{{"IntervalMinutes", 15}, {"QuietPeriodOn", 0}, {"FemaleVoice", 1}, {"ChimeOn", 1},
                          {"ChimeType", 2},        {"TheTimeIsOn", 1},   {"AmPmHoursOn", 1}, {"HourMode", 12},
                          {"ToolTipMode", 2},      {"ToolTipFormat", 0}, {"Muted", 0},       {"icon", 2}};
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        QCOMPARE(QString("%1=%2").arg(it.key()).arg(fields.value(it.key())),
                 QString("%1=%2").arg(it.key()).arg(expected.value(it.key(), it.value())));
    QVERIFY(!f.tray.sent().isEmpty());
    QCOMPARE(f.tray.sent().first().command, TrayCommand::Add);
    // No row changes the first tooltip: even with a format of -1 the long date is shown, cut to 63
    // characters.
    QCOMPARE(f.tray.sent().first().toolTip, formatNamed(f.clock.now(), NamedFormat::LongDate).left(63));
    QCOMPARE(fileState(watched), before);

    // The tick through a whole day, the quiet period read afresh each time (every five minutes,
    // twice each, the sounds of each announcement included).
    const int loadedInterval = o.IntervalMinutes;
    const QDate day = f.clock.now().date().addDays(1);
    for (int minute = 0; minute < 24 * 60; minute += 5) {
        f.clock.set(QDateTime(day, QTime(minute / 60, minute % 60)));
        program.ClockTick();
        f.clock.advance(500);
        program.ClockTick();
        // A period whose start lies after its stop spans midnight.
        const int from = quietFromMinute(expected);
        const int until = quietUntilMinute(expected);
        // The start minute is quiet and the stop minute is not. With start 120 and stop 5, minute
        // 0 is quiet by the second test, minute 5 is not, and minute 120 is quiet again by the
        // first.
        const bool quiet = o.QuietPeriodOn && (from <= until ? minute >= from && minute < until
                                                             : minute >= from || minute < until);
        QCOMPARE(QString("%1 at %2").arg(o.IntervalMinutes).arg(minute),
                 QString("%1 at %2").arg(quiet ? 0 : loadedInterval).arg(minute));
    }
    QCOMPARE(fileState(watched), before);

    // The composer, with the custom chime decoded as the real output would.
    qsizetype decodedFiles = 0;
    // -1 stays if no file could be opened as sound, which keeps that case apart from a file that
    // opened but held no samples.
    qsizetype chimeSamples = -1;
    const auto previous = f.sound.onPlay;
    f.sound.onPlay = [&] {
        // onPlay runs for built-in clips as well as for files. The fake adds a path to its list
        // before it calls onPlay, so a longer list means that this sound came from a file.
        if (f.sound.files().size() > decodedFiles) {
            decodedFiles = f.sound.files().size();
            SoundReader reader;
            if (reader.openFile(f.sound.files().last()))
                chimeSamples = qsizetype(reader.readAll().size());
        }
        // The handler the fixture installed still runs. It is called without a test, so the
        // fixture must have set one.
        previous();
    };
    // Drops the sounds of the day's ticks, so the counts below belong to this one announcement and
    // decodedFiles can start at 0.
    f.sound.clear();
    program.composer().AnnounceTime();
    QVERIFY(f.sound.images().size() >= 2);   // at least an hour and "o'clock" or a minute
    if (o.ChimeType == 3) {
        const QString chime = store.ReadSetting(Setting::CustomChimeFile.key, QString());
        // The stored path reaches the output even when it names nothing playable. An empty path is
        // not played at all.
        QCOMPARE(f.sound.files(), chime.isEmpty() ? QStringList() : QStringList{chime});
        if (kind == QLatin1String("chime blanks and quotes")) {
            SoundReader ting;
            // The file with blanks and quotes in its name is a full copy of this clip, so equal
            // sample counts show that the escaped name led to the right file and that it was read
            // to its end.
            QVERIFY(ting.openBytes(ClipPlayer::clipBytes(303)));
            QCOMPARE(chimeSamples, qsizetype(ting.readAll().size()));
        }
        else if (kind == QLatin1String("chime truncated wave"))
            QVERIFY(chimeSamples >= -1 && chimeSamples <= 4);   // what is there, and no more
        else
            QCOMPARE(chimeSamples, qsizetype(-1));
    } else {
        QVERIFY(f.sound.files().isEmpty());
    }
    QCOMPARE(fileState(watched), before);

    // The Properties dialog: loaded from the store, then cancelled.
    {
        frmProperties dialog(program.propertiesContext());
        dialog.show();
        dialog.GetProperties();
        // Both helpers use the found control without a null test, so the names have to match the
        // dialog's object names exactly.
        const auto combo = [&](const char* name) { return dialog.findChild<QComboBox*>(QLatin1String(name))->currentIndex(); };
        const auto checked = [&](const char* name) {
            return int(dialog.findChild<QAbstractButton*>(QLatin1String(name))->isChecked());
        };
        // Stays 0 when no icon button is pressed, the expected result for an icon number of 0.
        int pressedIcon = 0;
        for (int n = 1; n <= kIconCount; ++n) {
            if (checked(qPrintable(QStringLiteral("Buttons(%1)").arg(n))))
                pressedIcon = n;
        }
        // The dialog reads the store itself, so its controls can differ from the running options:
        // for a chime type of -1 the options hold -1 and the list shows 2.
        const Expect shown{{"dlg interval", combo("Combo3")},       {"dlg quiet", checked("Option3(1)")},
                           {"dlg voice", checked("Option2(1)")},    {"dlg chime", checked("Check1(0)")},
                           {"dlg chime type", combo("Combo2")},     {"dlg the time is", checked("Check1(1)")},
                           {"dlg am/pm", checked("Check1(3)")},     {"dlg hour mode", combo("Combo4")},
                           {"dlg icon", pressedIcon},               {"dlg tooltip", checked("Option1(0)")},
                           {"dlg format 0", combo("Combo1(0)")},    {"dlg format 1", combo("Combo1(1)")}};
        const Expect dialogDefaults{{"dlg interval", 2},    {"dlg quiet", 0},       {"dlg voice", 0},
                                    {"dlg chime", 1},       {"dlg chime type", 2},  {"dlg the time is", 1},
                                    {"dlg am/pm", 1},       {"dlg hour mode", 0},   {"dlg icon", 2},
                                    {"dlg tooltip", 1},     {"dlg format 0", 0},    {"dlg format 1", 0}};
        for (auto it = dialogDefaults.begin(); it != dialogDefaults.end(); ++it)
            QCOMPARE(QString("%1=%2").arg(it.key()).arg(shown.value(it.key())),
                     QString("%1=%2").arg(it.key()).arg(expected.value(it.key(), it.value())));
        // The dialog keeps the stored file name unchanged, however odd it is.
        QCOMPARE(dialog.PendingChimeFile(), store.ReadSetting(Setting::CustomChimeFile.key, QString()));
        dialog.reject();
    }
    QCOMPARE(fileState(watched), before);
    QCOMPARE(program.options(), o);
    Q_UNUSED(first);
}

void TestBadSettings::okAndApplyWriteUsableValues()
{
    TrayFixture f;
    QVERIFY(QDir().mkpath(QFileInfo(f.settingsPath()).absolutePath()));
    // One text that is neither a number, a truth value nor a time goes under every listed key, so
    // each value found usable later must have been written by the dialog.
    QByteArray garbage = "[Options]\n";
    for (const char* key : {"Interval", "Snooze", "Snooze Start", "Snooze Stop", "Female Voice", "Chime", "Chime Type",
                            "The Time Is", "AM/PM/Hours", "12/24 Hours", "Icon", "ToolTip", "ToolTip Type"})
        garbage += QByteArray(key) + "=\x01zz 1e30\n";
    {
        // The block closes the file, and so writes it out, before the program starts and reads it.
        QFile file(f.settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    Program& program = f.start();
    const FileState before = fileState(f.settingsPath());

    frmProperties dialog(program.propertiesContext());
    dialog.show();
    dialog.GetProperties();
    dialog.findChild<QPushButton*>(QStringLiteral("Command1(2)"))->click();   // Apply
    const FileState applied = fileState(f.settingsPath());
    QVERIFY(applied.bytes != before.bytes);

    // Every key the dialog wrote is usable now, and reads back as the state it put in force.
    const SettingsStore store = f.store();
    // Each key is checked with the reader for its kind: number, truth value, or "equals 1". An
    // empty result from one of them would mean that the next start falls back to a default.
    for (const QString& key :
         {Setting::Interval.key, Setting::ChimeType.key, Setting::Icon.key, Setting::HourMode.key})
        QVERIFY2(settingNumber(store.ReadSetting(key, QString())).has_value(), qPrintable(key));
    for (const QString& key : {Setting::Snooze.key, Setting::FemaleVoice.key})
        QVERIFY2(settingBoolean(store.ReadSetting(key, QString())).has_value(), qPrintable(key));
    for (const QString& key : {Setting::Chime.key, Setting::TheTimeIs.key, Setting::AmPmHours.key})
        QVERIFY2(settingEqualsOne(store.ReadSetting(key, QString())).has_value(), qPrintable(key));
    // The unusable times were loaded as the default period and are now written out as such, with
    // two-digit hours.
    QCOMPARE(store.ReadSetting(Setting::SnoozeStart.key, QString()), QStringLiteral("12:00 AM"));
    QCOMPARE(store.ReadSetting(Setting::SnoozeStop.key, QString()), QStringLiteral("06:00 AM"));
    QCOMPARE(store.ReadSetting(Setting::ToolTip.key, QString()), QStringLiteral("Date"));
    OptionState reloaded = LoadOptions(store).options;
    QCOMPARE(reloaded, program.options());

    // OK after Apply must close the dialog and leave the file and the running options in
    // agreement.
    dialog.findChild<QPushButton*>(QStringLiteral("Command1(0)"))->click();   // OK
    QVERIFY(!dialog.isVisible());
    QCOMPARE(LoadOptions(store).options, program.options());
}

void TestBadSettings::settingsFileIsOwnerOnlyWhateverTheUmask()
{
    TrayFixture f;
    // With a mask of 0 the system takes no permission bits away, so 0600 can come only from the
    // mode the program asks for. The mask belongs to the whole process and has to be put back.
    const mode_t savedMask = ::umask(0);
    const auto mode = [&] {
        struct stat info {};
        // If the file is missing the result is 07777, which can never equal 0600, so the
        // comparison fails instead of passing by accident.
        return ::stat(QFile::encodeName(f.settingsPath()).constData(), &info) == 0 ? info.st_mode & 0777 : mode_t(07777);
    };
    // Created by the first write, rewritten by every later one (the store replaces the file).
    SettingsStore store = f.store();
    const bool first = store.WriteSetting(Setting::Interval.key, QStringLiteral("1"));
    const mode_t created = mode();
    const bool second = store.WriteSetting(Setting::ToolTip.key, QStringLiteral("Time"));
    const mode_t rewritten = mode();
    Program& program = f.start();
    frmProperties dialog(program.propertiesContext());
    dialog.show();
    dialog.GetProperties();
    // A third way to write: the dialog's own save, called directly instead of through a button.
    dialog.SaveProperties();
    const mode_t saved = mode();
    ::umask(savedMask);
    // The results were collected first and are checked after the mask is restored, since a failing
    // check returns from the test at once and would leave the mask at 0 for the tests that follow.
    QVERIFY(first && second);
    QCOMPARE(created, mode_t(0600));
    QCOMPARE(rewritten, mode_t(0600));
    QCOMPARE(saved, mode_t(0600));
}

namespace {

// One captured message: its severity, its logging category and the text as standard error would
// show it.
struct LoggedLine
{
    QtMsgType type;
    QString category;
    QString line;
};
// A Qt message handler is a plain function pointer and cannot capture, so it finds its list
// through this pointer. It is set only while the handler is installed.
QList<LoggedLine>* g_logged = nullptr;

} // namespace

// OK on a file the program cannot write, or on one it cannot parse: standard error says the
// settings could not be written only when they were not.
void TestBadSettings::saveSaysWhetherTheFileWasWritten_data()
{
    QTest::addColumn<QString>("kind"); // "loop": a loop of links; "locked": a folder nothing may change in
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("written");
    // A loop of links: nothing can be written there, whoever runs the test.
    QTest::newRow("loop of links") << "loop" << QByteArray() << false;
    // A file that is cut off can still be replaced, so the save must succeed and log nothing,
    // although the old content does not parse.
    QTest::newRow("truncated mid-line") << QString() << QByteArray("[Options]\nInterval=4\nChime Ty") << true;
    QTest::newRow("truncated mid-section") << QString() << QByteArray("[Options]\nInterval=4\n[Opti") << true;
    QTest::newRow("truncated in a quoted value") << QString() << QByteArray("[Options]\nToolTip=\"Ti") << true;
    // The file's own attributes are left alone. The save fails because the store replaces the
    // file, and that needs a change to the folder's entries.
    QTest::newRow("truncated mid-line, in a folder nothing may change in")
        << "locked" << QByteArray("[Options]\nInterval=4\nChime Ty") << false;
}

void TestBadSettings::saveSaysWhetherTheFileWasWritten()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, ini);
    QFETCH(bool, written);
    TrayFixture f;
    QVERIFY(QDir().mkpath(QFileInfo(f.settingsPath()).absolutePath()));
    if (kind == QLatin1String("loop")) {
        const QString other = f.settingsPath() + QStringLiteral(".other");
        // The settings path links to the other name and that name links back, so opening either
        // one fails while the path is being resolved.
        QVERIFY(QFile::link(other, f.settingsPath()));
        QVERIFY(QFile::link(f.settingsPath(), other));
    }
    const auto handEdit = [&] {
        QFile file(f.settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    };
    if (kind != QLatin1String("loop"))
        handEdit();
    Program& program = f.start();
    frmProperties dialog(program.propertiesContext());
    dialog.show();
    dialog.GetProperties();
    // Edited by hand again while the dialog is open: the file is new to every reader.
    if (kind != QLatin1String("loop")) {
        QVERIFY(QFile::remove(f.settingsPath()));
        handEdit();
    }
    // Entry 1 is neither the default 2 nor the 4 written by some rows, so finding "1" in the file
    // later proves that this save wrote it.
    dialog.findChild<QComboBox*>(QStringLiteral("Combo3"))->setCurrentIndex(1); // every 10 minutes
    const QString folder = QFileInfo(f.settingsPath()).absolutePath();
    // Locked only now, because replacing the file by hand above needs a folder that can still
    // change. When the lock cannot be set there is nothing to undo, so skipping before the guard
    // exists is fine.
    if (kind == QLatin1String("locked") && !setImmutable(folder, true))
        QSKIP("this file system or user cannot make a folder immutable");
    // Cleared whatever happens, so the temporary folder can go.
    const auto unlock = qScopeGuard([&] {
        if (kind == QLatin1String("locked"))
            setImmutable(folder, false);
    });

    QList<LoggedLine> logged;
    // The pointer is set before the handler goes in and cleared after it comes out, so no message
    // can arrive while it is null.
    g_logged = &logged;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            // The line as the program prints it.
            g_logged->append({type, QString::fromUtf8(context.category), programLine(context.category, message)});
        });
    // This call alone runs under the handler, so whatever was logged came from the save and not
    // from start-up or the dialog's loading.
    dialog.SaveProperties();
    // Put back before the checks: a failing check returns at once, and the handler would go on
    // writing to a list that no longer exists.
    qInstallMessageHandler(previous);
    g_logged = nullptr;
    if (!written) {
        // One warning and nothing else: a failed save must be reported, and reported once.
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged[0].type, QtWarningMsg);
        QCOMPARE(logged[0].category, QStringLiteral("tellora.settings"));
        QCOMPARE(logged[0].line, QStringLiteral("tellora: the settings could not be written to ") + f.settingsPath());
        return;
    }
    QStringList lines;
    for (const LoggedLine& line : logged)
        lines << line.line;
    // Whole lists are compared instead of counts, so that a failure prints the unexpected lines.
    QCOMPARE(lines, QStringList());
    // The file holds what the dialog put in force, and reads without a fault now.
    const SettingsStore store = f.store();
    QCOMPARE(store.readProblem(), QString());
    QCOMPARE(store.ReadSetting(Setting::Interval.key, QString()), QStringLiteral("1"));
    QCOMPARE(LoadOptions(store).options, program.options());
}

QTEST_MAIN(TestBadSettings)
#include "TestBadSettings.moc"
