/*
 * Drives the Properties dialog on a program running on fakes and checks what the controls show,
 * what a save writes to the store and what comes into force in the program. A test builds a
 * PropertiesFixture, stores the settings it needs, opens the dialog, works its controls by object
 * name and presses a Command1 button. It then compares the store, the program's options and the
 * messages sent to the fake tray. Settings meant for the start must be stored before the program
 * starts, which open() does if the test has not. Data-driven tests take their rows from the
 * function of the same name ending in _data.
 */
#include "settings/ui/PropertiesDialog.h"
#include "tray/FormDriver.h"
#include "tray/TrayFixture.h"

#include "art/Art.h"
#include "platform/NamedFormats.h"
#include "settings/Autostart.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

using FormDriver::child;

// QIcon has no comparison of its own, so two icons are compared by the pixels they give at 16 by
// 16.
QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage();
}

// A running program on fakes with its Properties dialog open (modeless, so a test can look in).
struct PropertiesFixture
{
    // The order of these two members matters. Members are destroyed in reverse, so the dialog goes
    // before the program whose context it was built on.
    TrayFixture f;
    std::unique_ptr<frmProperties> form;

    Program& program() { return *f.program; }

    // Starts the program only if the test has not done so. A test can therefore start it early,
    // mute it or change its options, and then open the dialog on that state. A second call gives a
    // new dialog on the same running program.
    bool open()
    {
        if (!f.program)
            f.start();
        return openWith(f.program->propertiesContext());
    }

    // Takes a context made by the test, so that one part of it, such as the apply call or the file
    // dialogs, can be swapped for the test's own.
    bool openWith(const PropertiesContext& context)
    {
        // The new dialog is built before the old one is destroyed. Control pointers fetched from
        // the old dialog are invalid from here on and must be fetched again.
        form = std::make_unique<frmProperties>(context);
        return FormDriver::activate(form.get());
    }

    template <typename T>
    T* get(const QString& name) const
    {
        return child<T>(form.get(), name);
    }
    QComboBox* combo(const QString& name) const { return get<QComboBox>(name); }
    QRadioButton* option(const QString& name) const { return get<QRadioButton>(name); }
    QCheckBox* check(const QString& name) const { return get<QCheckBox>(name); }
    QLineEdit* text(const QString& name) const { return get<QLineEdit>(name); }
    // Icon buttons are numbered from 1, as the icons are, so 0 is free to stand for no button.
    QToolButton* iconButton(int n) const { return get<QToolButton>(QStringLiteral("Buttons(%1)").arg(n)); }
    // Brings the tab holding the control to the front, as a user must before using it.
    template <typename T>
    T* shown(T* control) const
    {
        // Climbs from the control through its parents until it meets a tab page, whose name starts
        // with "TabDialog(". A control outside the pages, such as OK, leaves the front tab as it
        // is. The control is handed back so that calls can be chained.
        for (QWidget* w = control; w; w = w->parentWidget()) {
            if (w->objectName().startsWith(QLatin1String("TabDialog(")))
                get<QTabWidget>(QStringLiteral("TabStrip1"))->setCurrentWidget(w);
        }
        return control;
    }
    // For radio buttons and check boxes on a tab page. It acts as a user's click does, so a check
    // box changes to its opposite state.
    void click(const QString& name) const { shown(get<QAbstractButton>(name))->click(); }
    // For push buttons that need no tab change, such as OK, Cancel and Apply.
    void press(const QString& button) const { get<QPushButton>(button)->click(); }

    // The numbers of the pressed icon buttons.
    QList<int> pressedIcons() const
    {
        // A list and not a single number, so that a test can tell no button pressed from one, and
        // would notice two pressed together.
        QList<int> pressed;
        for (int n = 1; n <= 10; ++n)
            if (iconButton(n)->isChecked())
                pressed.append(n);
        return pressed;
    }

    // The marker is passed as the fallback value, so a missing key cannot pass for one stored as
    // an empty text.
    QString stored(const QString& key) const { return f.store().ReadSetting(key, QStringLiteral("<absent>")); }
    void store(const QString& key, const QString& text) { f.store().WriteSetting(key, text); }
};

// The control choices a user can make, for the round trip through the store.
struct Choices
{
    // A position in the list and not a number of minutes: 4, for instance, is 60 minutes.
    int interval = 2;
    bool quiet = false;
    QString start = QStringLiteral("12:00 AM");
    QString stop = QStringLiteral("6:00 AM");
    bool female = true;
    bool chime = true;
    // A position in the list, which is also the stored number: 0 Westminster, 1 Tick-Tock, 2 Ting,
    // 3 Custom.
    int chimeType = 2;
    bool theTimeIs = true;
    bool amPm = true;
    // 0 is the 12-hour entry and 1 the 24-hour one. 1 needs the male voice, because choosing the
    // female voice puts the list back to 12 hours.
    int hourList = 0;
    // 1 to 10 name the icon button to press; 0 means that none is pressed.
    int icon = 2;
    // The number of the Option1 button: 0 date, 1 time, 2 next alarm, 3 none. These are not the
    // numbers of ToolTipMode; roundTrip() translates them.
    int toolTip = 0;
    // A position in the format list belonging to the chosen tooltip. It counts only for the date
    // and the time, as the other two have no list.
    int format = 0;
};

// Carries out edits on the dialog's controls, each "name" (a click on it, the tab brought to the
// front first) or "name=value" (a list's index, or a box's text).
void edit(const PropertiesFixture& d, const QStringList& edits)
{
    // The edits run in the order given, and the order can change the result: "Combo4=1" followed
    // by "Option2(0)" ends at 12 hours, because the female voice resets the hour list.
    for (const QString& step : edits) {
        const QString name = step.section(QLatin1Char('='), 0, 0);
        // Takes all that follows the first equals sign, so "Text1(0)=10 PM" gives "10 PM". A step
        // without the sign gives an empty value and is treated as a click below.
        const QString value = step.section(QLatin1Char('='), 1);
        QWidget* control = d.shown(d.get<QWidget>(name));
        if (!step.contains(QLatin1Char('=')))
            qobject_cast<QAbstractButton*>(control)->click();
        else if (auto* list = qobject_cast<QComboBox*>(control))
            list->setCurrentIndex(value.toInt());
        else
            qobject_cast<QLineEdit*>(control)->setText(value);
    }
}

} // namespace

// Lets the data tables carry these types through addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Choices)
Q_DECLARE_METATYPE(Properties)

// The Properties dialog on a running program: loading, the enabling rules, saving, the browse.
class TestProperties : public QObject
{
    Q_OBJECT

private:
    // Stands in for the user's configuration folder. It belongs to the test object, so it lasts
    // through the whole run and is removed with its contents at the end.
    QTemporaryDir m_config;

private slots:
    // Qt Test calls initTestCase once before the first test, and cleanup after each test function
    // and each data row.
    void initTestCase();
    void cleanup();

    void emptyStoreShowsFirstRunState();
    void namesAndCaptions_data();
    void namesAndCaptions();
    void tabsBringTheirPanel();
    void keyboardFollowsTheScreen();

    void voiceAndHourMode();
    void chimeList();
    void quietPeriodBoxes();
    void toolTipLists_data();
    void toolTipLists();
    void loadedValuesRunTheRules_data();
    void loadedValuesRunTheRules();
    void loadRanges_data();
    void loadRanges();
    void iconButtonsStayPressed();

    void badTimesReplacedOnApply();
    void noIconPressedStores11AndKeepsIcon();
    void applyWhileMutedKeepsMutedPicture();
    void saveAppliesToProgram();
    void roundTrip_data();
    void roundTrip();
    void findNextAlarmFailureIsNotFatal();
    void editsGiveTheChosenValue_data();
    void editsGiveTheChosenValue();
    void applyPutsTheValueInForce_data();
    void applyPutsTheValueInForce();
    void applyFindsTheAlarmsAnew();
    void tickAndDialogReadTheQuietTimesAlike_data();
    void tickAndDialogReadTheQuietTimesAlike();

    void customChimeBrowse_data();
    void customChimeBrowse();
    void loadedCustomChimeDoesNotBrowse();
    void browseReturnKeepsChoice();
    void reactivationReloads();
    void reloadOnlyOnReturnFromOwnWindow_data();
    void reloadOnlyOnReturnFromOwnWindow();
    void typedTimes_data();
    void typedTimes();
};

void TestProperties::initTestCase()
{
    // Applying switches the autostart entry under XDG_CONFIG_HOME; never the real one.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    // The system-wide configuration folders are replaced too, so an autostart entry installed on
    // the machine that runs the tests is not found there.
    qputenv("XDG_CONFIG_DIRS", m_config.filePath(QStringLiteral("system")).toLocal8Bit());
}

void TestProperties::cleanup()
{
    // A modal window left open by a failed test would block the input meant for the next test's
    // dialog.
    FormDriver::closeModalWindows();
}

// With nothing stored, the values seen here are the defaults. The enabled state of the controls is
// checked as well, because loading has to run the same enabling rules as a click does.
void TestProperties::emptyStoreShowsFirstRunState()
{
    PropertiesFixture d;
    QVERIFY(d.open());
    QCOMPARE(d.combo("Combo3")->currentText(), "15");
    QVERIFY(d.option("Option3(0)")->isChecked());
    QVERIFY(!d.option("Option3(1)")->isChecked());
    QCOMPARE(d.text("Text1(0)")->text(), "12:00 AM");
    QCOMPARE(d.text("Text1(1)")->text(), "6:00 AM");
    QVERIFY(!d.text("Text1(0)")->isEnabled());
    QVERIFY(!d.text("Text1(1)")->isEnabled());
    QVERIFY(d.option("Option2(0)")->isChecked());
    QVERIFY(!d.option("Option2(1)")->isChecked());
    QVERIFY(d.check("Check1(0)")->isChecked());
    QCOMPARE(d.combo("Combo2")->currentText(), "Ting");
    QVERIFY(d.combo("Combo2")->isEnabled());
    QVERIFY(d.check("Check1(1)")->isChecked());
    QVERIFY(d.check("Check1(2)")->isChecked());
    QVERIFY(!d.check("Check1(2)")->isEnabled());
    QVERIFY(d.check("Check1(3)")->isChecked());
    QCOMPARE(d.check("Check1(3)")->text(), "AM/&PM");
    QCOMPARE(d.combo("Combo4")->currentText(), "12-hour format");
    QVERIFY(!d.combo("Combo4")->isEnabled());
    QCOMPARE(d.pressedIcons(), QList<int>{2});
    QVERIFY(d.option("Option1(0)")->isChecked());
    QCOMPARE(d.combo("Combo1(0)")->currentText(), "Long Date");
    QVERIFY(d.combo("Combo1(0)")->isEnabled());
    QVERIFY(!d.combo("Combo1(1)")->isEnabled());
    QCOMPARE(d.form->PendingChimeFile(), QString());
    // The dialog opens on the General tab.
    QCOMPARE(d.get<QTabWidget>("TabStrip1")->currentIndex(), 0);
    // Showing the dialog writes nothing.
    QVERIFY(QSettings(d.f.settingsPath(), QSettings::IniFormat).allKeys().isEmpty());
}

// The ampersands are part of the expected text, since Qt returns the caption with its shortcut
// mark. Moving a shortcut to another letter therefore fails the row.
void TestProperties::namesAndCaptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    const QList<std::pair<const char*, const char*>> rows{
        {"Frame1(2)", "Tellora Interval"},
        {"Label1(2)", "You can customize the interval at which Tellora says the time."},
        {"Label2(0)", "Announce the time &every "},
        {"Label2(1)", "minutes"},
        {"Frame1(4)", "Snooze"},
        {"Option3(0)", "Always &say the time"},
        {"Option3(1)", "Make no announcement &between:"},
        {"Label2(2)", "a&nd:"},
        {"Frame1(6)", "Voice"},
        {"Label1(6)", "You can choose the Tellora voice."},
        {"Option2(0)", "&Female Voice"},
        {"Option2(1)", "&Male Voice"},
        {"Frame1(3)", "Speaking Options"},
        {"Label1(3)", "You can choose what Tellora says."},
        {"Check1(0)", "&Chime"},
        {"Check1(1)", "\"T&he Time Is...\""},
        {"Check1(2)", "T&ime"},
        {"Frame1(0)", "Icons"},
        {"Label1(0)", "You can customize the icon shown on the taskbar."},
        {"Frame1(1)", "Tool Tip"},
        {"Label1(1)", "You can change the tool tip that is displayed when you move the mouse over the Tellora "
                      "icon on the taskbar."},
        {"Option1(0)", "&Date"},
        {"Option1(1)", "&Time"},
        {"Option1(2)", "Ne&xt Alarm"},
        {"Option1(3)", "D&on't Show a Tool Tip"},
        {"Command1(0)", "OK"},
        {"Command1(1)", "Cancel"},
        {"Command1(2)", "&Apply"},
    };
    // The control's name also serves as the row's name, so a failure report says which control is
    // wrong.
    for (const auto& [name, caption] : rows)
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption);
}

void TestProperties::namesAndCaptions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    PropertiesFixture d;
    QVERIFY(d.open());
    QWidget* w = d.get<QWidget>(name);
    QVERIFY(w);
    // Labels, buttons and group boxes keep their caption in different properties. A control of
    // another kind leaves this text empty and fails the comparison, as no row expects an empty
    // caption.
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        text = button->text();
    else if (auto* frame = qobject_cast<QGroupBox*>(w))
        text = frame->title();
    QCOMPARE(text, caption);
}

void TestProperties::tabsBringTheirPanel()
{
    PropertiesFixture d;
    QVERIFY(d.open());
    QCOMPARE(d.form->windowTitle(), "Tellora Properties");
    auto* tabs = d.get<QTabWidget>("TabStrip1");
    QCOMPARE(tabs->count(), 4);
    const QStringList captions{"General", "Advanced", "Appearance", "Alarms"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(tabs->tabText(i), captions[i]);
        tabs->setCurrentIndex(i);
        // Pages are numbered from 0 in the order of their tabs, so tab 2, "Appearance", must bring
        // up TabDialog(2).
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("TabDialog(%1)").arg(i));
    }
    QVERIFY(d.form->alarmsPanel());
    // The alarms panel may sit deeper inside the page, so being a descendant is enough.
    QVERIFY(d.get<QWidget>("TabDialog(3)")->isAncestorOf(d.form->alarmsPanel()));
    QCOMPARE(d.get<QToolBar>("Toolbar1")->iconSize(), QSize(16, 16));
    QVERIFY(d.get<QPushButton>("Command1(0)")->isDefault());
    // Only a lower bound, because fonts and widget styles may make the window larger.
    QVERIFY(d.form->width() >= 400 && d.form->height() >= 410);
}

// Tab walks the Advanced tab row by row as it is drawn, and Ctrl+Tab turns the tabs from any
// control, a list included.
void TestProperties::keyboardFollowsTheScreen()
{
    PropertiesFixture d;
    QVERIFY(d.open());
    auto* tabs = d.get<QTabWidget>("TabStrip1");
    auto* panel = d.get<QWidget>("TabDialog(1)");
    // Runs once with the hour list disabled and once with it enabled. The list is switched
    // directly and not through the male voice, so Option2(0) stays the chosen voice button where
    // the walk begins.
    for (bool twentyFour : {false, true}) {
        tabs->setCurrentWidget(panel);
        d.combo("Combo4")->setEnabled(twentyFour);
        d.option("Option2(0)")->setFocus();
        QStringList visited;
        // Follows the focus until it leaves the page. The limit of 20 ends the walk should the
        // focus go round inside the page for ever.
        for (QWidget* focused = QApplication::focusWidget(); focused && panel->isAncestorOf(focused) && visited.size() < 20;
             focused = QApplication::focusWidget()) {
            visited.append(focused->objectName());
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        // The voices are one group, and the check box "Time" is never enabled.
        QStringList expected{"Option2(0)", "Check1(0)", "Combo2", "Check1(1)", "Check1(3)"};
        // Position 4 is just before the last entry, so the expected walk becomes Option2(0),
        // Check1(0), Combo2, Check1(1), Combo4, Check1(3).
        if (twentyFour)
            expected.insert(4, "Combo4");
        QCOMPARE(visited, expected);
    }

    tabs->setCurrentIndex(0);
    QComboBox* interval = d.combo("Combo3");
    interval->setFocus();
    QVERIFY(interval->hasFocus());
    QTest::keyClick(interval, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 1);
    // The list had the focus when the keys were pressed, and its choice must not have moved with
    // the tab.
    QCOMPARE(interval->currentText(), QStringLiteral("15"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(tabs->currentIndex(), 0);
    // Going back from the first tab wraps round to the last, from 0 to 3.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(tabs->currentIndex(), 3);
}

// The male voice frees the hour list, and the list in turn sets the caption of the fourth check
// box. Going back to the female voice has to undo both.
void TestProperties::voiceAndHourMode()
{
    PropertiesFixture d;
    QVERIFY(d.open());
    QComboBox* hours = d.combo("Combo4");
    d.click("Option2(1)");
    QVERIFY(hours->isEnabled());
    hours->setCurrentIndex(1);
    QCOMPARE(d.check("Check1(3)")->text(), "Hours/Min&utes");
    // The entry carries the hour mode itself as its data, 24 and not the list position 1.
    QCOMPARE(hours->currentData().toInt(), 24);
    hours->setCurrentIndex(0);
    QCOMPARE(d.check("Check1(3)")->text(), "AM/&PM");
    // Set to 24 hours again, so that the change to the female voice below has something to reset.
    hours->setCurrentIndex(1);

    d.click("Option2(0)");
    QVERIFY(!hours->isEnabled());
    QCOMPARE(hours->currentText(), "12-hour format");
    QCOMPARE(d.check("Check1(3)")->text(), "AM/&PM");
}

void TestProperties::chimeList()
{
    PropertiesFixture d;
    QVERIFY(d.open());
    // The box starts ticked, so the first click clears it and the second one ticks it again.
    d.click("Check1(0)");
    QVERIFY(!d.check("Check1(0)")->isChecked());
    QVERIFY(!d.combo("Combo2")->isEnabled());
    d.click("Check1(0)");
    QVERIFY(d.combo("Combo2")->isEnabled());
    // The other boxes leave the list alone.
    d.click("Check1(1)");
    d.click("Check1(3)");
    QVERIFY(d.combo("Combo2")->isEnabled());
    // The order of the entries matters because the position is what is stored as the chime type.
    // Putting an entry elsewhere would change the meaning of settings already saved.
    QCOMPARE(QStringList({d.combo("Combo2")->itemText(0), d.combo("Combo2")->itemText(1),
                          d.combo("Combo2")->itemText(2), d.combo("Combo2")->itemText(3)}),
             QStringList({"Westminster", "Tick-Tock", "Ting", "Custom..."}));
}

// Checks both directions, since the boxes start disabled and a rule that only enabled them would
// pass the first half.
void TestProperties::quietPeriodBoxes()
{
    PropertiesFixture d;
    QVERIFY(d.open());
    d.click("Option3(1)");
    QVERIFY(d.text("Text1(0)")->isEnabled());
    QVERIFY(d.text("Text1(1)")->isEnabled());
    d.click("Option3(0)");
    QVERIFY(!d.text("Text1(0)")->isEnabled());
    QVERIFY(!d.text("Text1(1)")->isEnabled());
}

void TestProperties::toolTipLists_data()
{
    // The number n in Option1(n). The two flags below tell whether the date list, Combo1(0), and
    // the time list, Combo1(1), are enabled afterwards.
    QTest::addColumn<int>("option");
    QTest::addColumn<bool>("dateList");
    QTest::addColumn<bool>("timeList");
    QTest::newRow("date") << 0 << true << false;
    QTest::newRow("time") << 1 << false << true;
    QTest::newRow("next alarm") << 2 << false << false;
    QTest::newRow("none") << 3 << false << false;
}

void TestProperties::toolTipLists()
{
    QFETCH(int, option);
    QFETCH(bool, dateList);
    QFETCH(bool, timeList);
    PropertiesFixture d;
    QVERIFY(d.open());
    // From a state where the other list is on, so each rule has something to switch off.
    d.click(option == 1 ? "Option1(0)" : "Option1(1)");
    // For the date row the time was chosen just before, so this click must disable the time list
    // as well as enable the date list.
    d.click(QStringLiteral("Option1(%1)").arg(option));
    QCOMPARE(d.combo("Combo1(0)")->isEnabled(), dateList);
    QCOMPARE(d.combo("Combo1(1)")->isEnabled(), timeList);
}

// Enabling rules must hold for values that come from the store, not only for clicks. A row gives
// the stored settings and the hour mode, then the state expected of the controls that depend on
// them.
void TestProperties::loadedValuesRunTheRules_data()
{
    QTest::addColumn<QStringList>("settings"); // key=value pairs
    // Set on the running program's options and not through the store.
    QTest::addColumn<int>("hourMode");         // in force
    QTest::addColumn<bool>("quietBoxes");
    QTest::addColumn<bool>("hourList");
    QTest::addColumn<QString>("hourText");
    QTest::addColumn<QString>("fourthCaption");
    QTest::addColumn<bool>("chimeList");
    QTest::addColumn<bool>("dateList");
    QTest::addColumn<bool>("timeList");
    QTest::newRow("quiet period on") << QStringList{"Snooze=True"} << 12 << true << false << "12-hour format"
                                     << "AM/&PM" << true << true << false;
    // For this setting a stored 1 means the same as True.
    QTest::newRow("Snooze 1 counts as on") << QStringList{"Snooze=1"} << 12 << true << false << "12-hour format"
                                           << "AM/&PM" << true << true << false;
    QTest::newRow("male voice, 24 hours") << QStringList{"Female Voice=False"} << 24 << false << true
                                          << "24-hour format" << "Hours/Min&utes" << true << true << false;
    // The two sources are independent: the hour mode in force picks the list entry and the
    // caption, while the voice decides whether the list is enabled. The list therefore shows 24
    // hours and yet is disabled.
    QTest::newRow("female voice, 24 hours in force")
        << QStringList{"Female Voice=True"} << 24 << false << false << "24-hour format" << "Hours/Min&utes" << true
        << true << false;
    QTest::newRow("chime off") << QStringList{"Chime=0"} << 12 << false << false << "12-hour format" << "AM/&PM"
                               << false << true << false;
    // 2 counts as off just as 0 does, so the value is not read as "anything but zero is on".
    QTest::newRow("Chime 2 counts as off") << QStringList{"Chime=2"} << 12 << false << false << "12-hour format"
                                           << "AM/&PM" << false << true << false;
    QTest::newRow("time tooltip") << QStringList{"ToolTip=Time"} << 12 << false << false << "12-hour format"
                                  << "AM/&PM" << true << false << true;
    QTest::newRow("alarm tooltip") << QStringList{"ToolTip=Alarm"} << 12 << false << false << "12-hour format"
                                   << "AM/&PM" << true << false << false;
    QTest::newRow("no tooltip") << QStringList{"ToolTip=None"} << 12 << false << false << "12-hour format"
                                << "AM/&PM" << true << false << false;
}

void TestProperties::loadedValuesRunTheRules()
{
    QFETCH(QStringList, settings);
    QFETCH(int, hourMode);
    QFETCH(bool, quietBoxes);
    QFETCH(bool, hourList);
    QFETCH(QString, hourText);
    QFETCH(QString, fourthCaption);
    QFETCH(bool, chimeList);
    QFETCH(bool, dateList);
    QFETCH(bool, timeList);
    PropertiesFixture d;
    for (const QString& pair : settings)
        d.store(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    // Started here and not by open(), because the hour mode has to be changed on a running
    // program. open() then finds the program running and leaves the change in place.
    d.f.start();
    d.program().options().HourMode = std::int16_t(hourMode);
    QVERIFY(d.open());
    QCOMPARE(d.text("Text1(0)")->isEnabled(), quietBoxes);
    QCOMPARE(d.text("Text1(1)")->isEnabled(), quietBoxes);
    QCOMPARE(d.combo("Combo4")->isEnabled(), hourList);
    QCOMPARE(d.combo("Combo4")->currentText(), hourText);
    QCOMPARE(d.check("Check1(3)")->text(), fourthCaption);
    QCOMPARE(d.combo("Combo2")->isEnabled(), chimeList);
    QCOMPARE(d.combo("Combo1(0)")->isEnabled(), dateList);
    QCOMPARE(d.combo("Combo1(1)")->isEnabled(), timeList);
}

// Feeds single stored values, good and bad, to the dialog. A number that fits no entry of its list
// must fall back to the default entry and not leave the list empty.
void TestProperties::loadRanges_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");
    QTest::newRow("interval 4") << "Interval" << "4" << "Combo3" << "60";
    // The stored interval is a list position, so 7 and -1 lie outside the list and give the
    // default of 15 minutes. It is not read as 7 minutes.
    QTest::newRow("interval 7") << "Interval" << "7" << "Combo3" << "15";
    QTest::newRow("interval -1") << "Interval" << "-1" << "Combo3" << "15";
    // A fraction is accepted and rounded to a position: 0.5 becomes 0, the first entry, 5 minutes.
    QTest::newRow("interval 0.5 rounds to 0") << "Interval" << "0.5" << "Combo3" << "5";
    QTest::newRow("chime type 0") << "Chime Type" << "0" << "Combo2" << "Westminster";
    QTest::newRow("chime type 5") << "Chime Type" << "5" << "Combo2" << "Ting";
    QTest::newRow("chime type -1") << "Chime Type" << "-1" << "Combo2" << "Ting";
    // One stored number serves both format lists, and each checks it by itself. 2 is Short Date in
    // the date list, but the time list falls back to its 12-hour entry.
    QTest::newRow("tooltip type 2, date") << "ToolTip Type" << "2" << "Combo1(0)" << "Short Date";
    QTest::newRow("tooltip type 2, time list") << "ToolTip Type" << "2" << "Combo1(1)" << "12-Hour Format";
    QTest::newRow("tooltip type 1, time list") << "ToolTip Type" << "1" << "Combo1(1)" << "24-Hour Format";
    QTest::newRow("tooltip type 3, date") << "ToolTip Type" << "3" << "Combo1(0)" << "Long Date";
    // The word must match in case: "time" is not known and gives the date tooltip, where "Time" in
    // the next row selects the time.
    QTest::newRow("tooltip lower-case time") << "ToolTip" << "time" << "Option1(0)" << "checked";
    QTest::newRow("tooltip Time") << "ToolTip" << "Time" << "Option1(1)" << "checked";
    QTest::newRow("tooltip Alarm") << "ToolTip" << "Alarm" << "Option1(2)" << "checked";
    QTest::newRow("tooltip None") << "ToolTip" << "None" << "Option1(3)" << "checked";
    QTest::newRow("start time shown as stored") << "Snooze Start" << "10:30 PM" << "Text1(0)" << "10:30 PM";
    // Loading shows the text unchecked. It is replaced only when the dialog is applied, as
    // badTimesReplacedOnApply() shows.
    QTest::newRow("stop time shown as stored") << "Snooze Stop" << "nonsense" << "Text1(1)" << "nonsense";
    QTest::newRow("female False") << "Female Voice" << "false" << "Option2(1)" << "checked";
    QTest::newRow("The Time Is 0") << "The Time Is" << "0" << "Check1(1)" << "clear";
    QTest::newRow("AM/PM/Hours 0") << "AM/PM/Hours" << "0" << "Check1(3)" << "clear";
}

void TestProperties::loadRanges()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    PropertiesFixture d;
    d.store(key, value);
    QVERIFY(d.open());
    QWidget* w = d.get<QWidget>(control);
    QVERIFY(w);
    // The column "shown" is read according to the control: the text of a list or a box, or the
    // words checked and clear for a button.
    if (auto* combo = qobject_cast<QComboBox*>(w))
        QCOMPARE(combo->currentText(), shown);
    else if (auto* box = qobject_cast<QLineEdit*>(w))
        QCOMPARE(box->text(), shown);
    else
        QCOMPARE(qobject_cast<QAbstractButton*>(w)->isChecked() ? "checked" : "clear", shown);
}

// Starts from 0 and 11, which belong to no button, and from 7, which does. From each start a click
// must leave exactly the clicked button pressed.
void TestProperties::iconButtonsStayPressed()
{
    for (const QString& icon : {QStringLiteral("0"), QStringLiteral("11"), QStringLiteral("7")}) {
        PropertiesFixture d;
        d.store(Setting::Icon.key, icon);
        QVERIFY(d.open());
        QCOMPARE(d.pressedIcons(), icon == "7" ? QList<int>{7} : QList<int>{});
        d.shown(d.iconButton(4))->click();
        QCOMPARE(d.pressedIcons(), QList<int>{4});
        // A pressed button stays pressed when clicked again.
        d.shown(d.iconButton(4))->click();
        QCOMPARE(d.pressedIcons(), QList<int>{4});
        d.shown(d.iconButton(10))->click();
        QCOMPARE(d.pressedIcons(), QList<int>{10});
        // The button has to show the same picture that choosing it would put in the tray.
        QCOMPARE(imageOf(d.iconButton(10)->icon()), imageOf(Art::iconSetIcon(10)));
    }
}

// Checks that Apply reads both time boxes, replaces what is no time of day and writes the result
// back into the boxes as well as the store.
void TestProperties::badTimesReplacedOnApply()
{
    PropertiesFixture d;
    QVERIFY(d.open());
    d.click("Option3(1)");
    d.text("Text1(0)")->clear();
    // Typed key by key, so the text reaches the box as it would from a user.
    QTest::keyClicks(d.text("Text1(0)"), "25:99");
    d.text("Text1(1)")->setText("half past");
    d.press("Command1(2)");
    QCOMPARE(d.text("Text1(0)")->text(), "12:00 AM");
    // The two boxes have different fallbacks, midnight for the start and six for the stop. The
    // hour now has two digits, where the first-run text was "6:00 AM", because applying rewrites
    // the time in the stored form.
    QCOMPARE(d.text("Text1(1)")->text(), "06:00 AM");
    QCOMPARE(d.stored(Setting::SnoozeStart.key), "12:00 AM");
    QCOMPARE(d.stored(Setting::SnoozeStop.key), "06:00 AM");
    QCOMPARE(d.stored(Setting::Snooze.key), "True");
    QVERIFY(d.program().options().QuietPeriodOn);
    QVERIFY(d.form->isVisible()); // Apply leaves the window open

    // Good times are rewritten in one form and saved even with the quiet period off.
    d.text("Text1(0)")->setText("22:15");
    d.text("Text1(1)")->setText(" 7:05 am ");
    // Disables both boxes after they were filled. Their times must still be read and saved.
    d.click("Option3(0)");
    d.press("Command1(2)");
    QCOMPARE(d.text("Text1(0)")->text(), "10:15 PM");
    QCOMPARE(d.stored(Setting::SnoozeStart.key), "10:15 PM");
    QCOMPARE(d.stored(Setting::SnoozeStop.key), "07:05 AM");
    QCOMPARE(d.stored(Setting::Snooze.key), "False");
}

// With no button pressed the dialog stores 11, whichever number it loaded. A stored 0 therefore
// becomes 11 on OK, and the program's icon does not change.
void TestProperties::noIconPressedStores11AndKeepsIcon()
{
    for (const QString& icon : {QStringLiteral("11"), QStringLiteral("0")}) {
        PropertiesFixture d;
        d.store(Setting::Icon.key, icon);
        QVERIFY(d.open());
        QVERIFY(d.pressedIcons().isEmpty());
        // Drops the messages sent while starting, so the count below covers the save alone.
        d.f.tray.clear();
        d.press("Command1(0)");
        QVERIFY(!d.form->isVisible());
        QCOMPARE(d.stored(Setting::Icon.key), "11");
        QCOMPARE(d.f.tray.sent().size(), 1);
        QCOMPARE(d.f.tray.sent().last().command, TrayCommand::Modify);
        QCOMPARE(imageOf(d.f.tray.sent().last().record.hIcon), imageOf(Art::programIcon()));
        QCOMPARE(imageOf(d.program().mainIcon()), imageOf(Art::programIcon()));
    }
}

void TestProperties::applyWhileMutedKeepsMutedPicture()
{
    PropertiesFixture d;
    d.f.start();
    // Muted before the dialog opens, so the apply runs while the muted picture is in the tray.
    d.program().mnuCmdMute()->trigger();
    QVERIFY(d.open());
    d.shown(d.iconButton(6))->click();
    d.f.tray.clear();
    d.press("Command1(2)");
    QCOMPARE(d.stored(Setting::Icon.key), "6");
    QCOMPARE(d.f.tray.sent().last().command, TrayCommand::Modify);
    QCOMPARE(imageOf(d.f.tray.sent().last().record.hIcon), imageOf(Art::mutedIcon()));
    // The new icon is in force at once for the program and its main window. Only the tray holds it
    // back until the program is unmuted.
    QCOMPARE(imageOf(d.program().mainIcon()), imageOf(Art::iconSetIcon(6)));
    QCOMPARE(imageOf(d.program().mainForm()->windowIcon()), imageOf(Art::iconSetIcon(6)));
    // Unmuting brings the newly chosen icon.
    d.program().mnuCmdMute()->trigger();
    QCOMPARE(imageOf(d.f.tray.sent().last().record.hIcon), imageOf(Art::iconSetIcon(6)));
}

void TestProperties::saveAppliesToProgram()
{
    PropertiesFixture d;
    // The tooltip texts expected below are made from this time, so the clock is set before the
    // program starts.
    d.f.clock.set(QDateTime(QDate(2026, 3, 4), QTime(19, 5, 30)));
    QVERIFY(d.open());
    struct Step
    {
        const char* option;
        int format;
        // The number of the ToolTipMode expected in force: 1 time, 2 date, 3 next alarm, 4 none.
        int mode;
        QString tip;
    };
    // The steps run one after another on the same dialog, so a step inherits what the one before
    // left. The last two expect format 1 because the 24-hour time step set it and they have no
    // format of their own.
    const QList<Step> steps{
        {"Option1(0)", 1, 2, "04-Mar-26"},
        {"Option1(0)", 2, 2, "04/03/2026"},
        {"Option1(0)", 0, 2, "Wednesday, 4 March 2026"},
        {"Option1(1)", 0, 1, "07:05 PM"},
        {"Option1(1)", 1, 1, "19:05"},
        {"Option1(2)", 1, 3, "Next Alarm: "},
        {"Option1(3)", 1, 4, ""},
    };
    for (const Step& step : steps) {
        d.click(step.option);
        // Modes 3 and 4 have no format list to set.
        if (step.mode <= 2)
            d.combo(step.mode == 2 ? "Combo1(0)" : "Combo1(1)")->setCurrentIndex(step.format);
        d.f.tray.clear();
        d.press("Command1(2)");
        // One apply must send exactly one tray message, with the icon and the tooltip together.
        QCOMPARE(d.f.tray.sent().size(), 1);
        QCOMPARE(d.f.tray.sent().last().toolTip, step.tip);
        QCOMPARE(int(d.program().options().ToolTipMode), step.mode);
        QCOMPARE(d.program().options().ToolTipFormat, step.format);
    }
    QCOMPARE(d.stored(Setting::ToolTip.key), "None");
    // Not written with "Alarm" or "None": the last Time format stays.
    QCOMPARE(d.stored(Setting::ToolTipType.key), "1");
}

// Blocks start from the defaults and name only what differs. The row with 24 hours also takes the
// male voice, since the list goes back to 12 hours with the female one.
void TestProperties::roundTrip_data()
{
    QTest::addColumn<Choices>("choices");
    QTest::newRow("defaults") << Choices{};
    {
        Choices c;
        c.interval = 0;
        c.quiet = true;
        c.start = "10:30 PM";
        c.stop = "7:15 AM";
        c.female = false;
        c.hourList = 1;
        c.chimeType = 0;
        c.icon = 9;
        c.toolTip = 1;
        c.format = 1;
        QTest::newRow("male, 24 hours, quiet, time tooltip") << c;
    }
    {
        Choices c;
        c.interval = 4;
        c.chime = false;
        c.chimeType = 1;
        c.theTimeIs = false;
        c.amPm = false;
        c.icon = 1;
        c.toolTip = 2;
        QTest::newRow("no chime, nothing extra, alarm tooltip") << c;
    }
    {
        Choices c;
        c.interval = 3;
        c.chimeType = 3;
        c.female = false;
        c.hourList = 0;
        c.icon = 10;
        c.toolTip = 3;
        QTest::newRow("custom chime, male 12 hours, no tooltip") << c;
    }
    {
        Choices c;
        c.interval = 1;
        c.icon = 0; // none pressed
        c.toolTip = 0;
        c.format = 2;
        QTest::newRow("no icon, short date") << c;
    }
}

void TestProperties::roundTrip()
{
    QFETCH(Choices, choices);
    PropertiesFixture d;
    // A pressed icon button cannot be released by clicking it, so "none pressed" can only be
    // reached by loading a stored 11.
    if (choices.icon == 0)
        d.store(Setting::Icon.key, "11");
    QVERIFY(d.open());
    d.combo("Combo3")->setCurrentIndex(choices.interval);
    d.click(choices.quiet ? "Option3(1)" : "Option3(0)");
    d.text("Text1(0)")->setText(choices.start);
    d.text("Text1(1)")->setText(choices.stop);
    // The voice has to be chosen before the hour list is set further down, because a click on the
    // female voice resets that list.
    d.click(choices.female ? "Option2(0)" : "Option2(1)");
    // The box is set to a state and not clicked, so the result does not depend on how it was
    // loaded.
    d.check("Check1(0)")->setChecked(choices.chime);
    d.combo("Combo2")->setCurrentIndex(choices.chimeType);
    d.check("Check1(1)")->setChecked(choices.theTimeIs);
    d.check("Check1(3)")->setChecked(choices.amPm);
    d.combo("Combo4")->setCurrentIndex(choices.hourList);
    if (choices.icon > 0)
        d.shown(d.iconButton(choices.icon))->click();
    d.click(QStringLiteral("Option1(%1)").arg(choices.toolTip));
    if (choices.toolTip < 2)
        d.combo(QStringLiteral("Combo1(%1)").arg(choices.toolTip))->setCurrentIndex(choices.format);
    d.press("Command1(0)");

    const OptionState& inForce = d.program().options();
    // Reads the store as a start of the program would. It has to agree with the options in force,
    // or the program would behave differently after a restart.
    const LoadedOptions loaded = LoadOptions(d.f.store());
    QCOMPARE(loaded.options, inForce);
    // For the row without an icon 11 is stored, and loading turns it back into 0.
    QCOMPARE(loaded.iconNumber, choices.icon);
    QCOMPARE(inForce.IntervalMinutes, intervalMinutesForIndex(choices.interval));
    QCOMPARE(inForce.HourMode, choices.hourList == 1 ? 24 : 12);
    QCOMPARE(inForce.ChimeType, choices.chimeType);
    // Translates the Option1 button number into the tooltip mode: the date button 0 is mode 2, the
    // time button 1 is mode 1.
    const int modes[] = {2, 1, 3, 4};
    QCOMPARE(int(inForce.ToolTipMode), modes[choices.toolTip]);

    // A new dialog on the same store shows the same choices.
    QVERIFY(d.open());
    QCOMPARE(d.combo("Combo3")->currentIndex(), choices.interval);
    QCOMPARE(d.option("Option3(1)")->isChecked(), choices.quiet);
    // Compared as times and not as texts, because saving rewrites them: "6:00 AM" comes back as
    // "06:00 AM".
    QCOMPARE(parseTimeOfDay(d.text("Text1(0)")->text()), parseTimeOfDay(choices.start));
    QCOMPARE(parseTimeOfDay(d.text("Text1(1)")->text()), parseTimeOfDay(choices.stop));
    QCOMPARE(d.option("Option2(0)")->isChecked(), choices.female);
    QCOMPARE(d.check("Check1(0)")->isChecked(), choices.chime);
    QCOMPARE(d.combo("Combo2")->currentIndex(), choices.chimeType);
    QCOMPARE(d.check("Check1(1)")->isChecked(), choices.theTimeIs);
    QCOMPARE(d.check("Check1(3)")->isChecked(), choices.amPm);
    QCOMPARE(d.combo("Combo4")->currentIndex(), choices.hourList);
    QCOMPARE(d.pressedIcons(), choices.icon > 0 ? QList<int>{choices.icon} : QList<int>{});
    QVERIFY(d.option(QStringLiteral("Option1(%1)").arg(choices.toolTip))->isChecked());
    if (choices.toolTip < 2)
        QCOMPARE(d.combo(QStringLiteral("Combo1(%1)").arg(choices.toolTip))->currentIndex(), choices.format);
}

void TestProperties::findNextAlarmFailureIsNotFatal()
{
    PropertiesFixture d;
    d.f.start();
    // The alarm file gone while the dialog is open: finding the alarms anew fails.
    const QString file = d.f.databasePath();
    // Moved away only after the start, so that the program itself comes up with its alarms and
    // only the later search fails.
    QVERIFY(QFile::rename(file, file + QStringLiteral(".away")));
    QVERIFY(d.open());
    d.combo("Combo3")->setCurrentIndex(4);
    d.f.tray.clear();
    // Logged by the apply, which goes on.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("Alarm database .* cannot be opened")));
    // The announced warning is part of the check: Qt Test fails the test if a message given to
    // ignoreMessage does not arrive.
    d.press("Command1(2)");
    QCOMPARE(d.stored(Setting::Interval.key), "4");
    QCOMPARE(d.program().options().IntervalMinutes, 60);
    QCOMPARE(d.f.tray.sent().size(), 1);
    QCOMPARE(d.f.tray.sent().last().command, TrayCommand::Modify);
    // The failure goes to the log only, and the user gets no message box.
    QVERIFY(d.f.messages.shown().isEmpty());
}

// Pairs edits on the controls with the value the dialog should make of them. In a block, p is
// carried on from row to row, so a row's expected value includes what earlier rows set.
void TestProperties::editsGiveTheChosenValue_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<Properties>("expected");
    // Ties the defaults of Properties to the first-run state of the dialog. A default changed in
    // one place only fails here.
    QTest::newRow("nothing changed is the first-run choice") << QStringList{} << Properties{};
    {
        Properties p;
        p.quietPeriodOn = true;
        p.quietStart = QTime(22, 0);
        p.quietStop = QTime(7, 30);
        QTest::newRow("quiet period, typed times")
            << QStringList{"Option3(1)", "Text1(0)=10 PM", "Text1(1)=7.30"} << p;
        p.quietStart = QTime(0, 0);
        p.quietStop = QTime(6, 0);
        QTest::newRow("boxes with no time give the defaults")
            << QStringList{"Option3(1)", "Text1(0)=25:99", "Text1(1)=half past"} << p;
        // The stop is still 6:00 from the row before, which is also what the untouched box holds.
        p.quietPeriodOn = false;
        p.quietStart = QTime(23, 45);
        QTest::newRow("times are kept with the period off") << QStringList{"Text1(0)=23:45"} << p;
    }
    {
        Properties p;
        p.intervalIndex = 4;
        p.femaleVoice = false;
        p.hourMode = 24;
        QTest::newRow("every hour, male, 24 hours") << QStringList{"Combo3=4", "Option2(1)", "Combo4=1"} << p;
        // The interval keeps its position 4. Only the voice and, through it, the hour mode go
        // back.
        p.femaleVoice = true;
        p.hourMode = 12;
        QTest::newRow("back to the female voice is 12 hours")
            << QStringList{"Combo3=4", "Option2(1)", "Combo4=1", "Option2(0)"} << p;
    }
    {
        Properties p;
        p.chimeOn = false;
        p.theTimeIsOn = false;
        p.amPmHoursOn = false;
        p.chimeType = 0;
        QTest::newRow("no chime, nothing extra")
            << QStringList{"Check1(0)", "Check1(1)", "Check1(3)", "Combo2=0"} << p;
    }
    {
        Properties p;
        p.iconNumber = 7;
        QTest::newRow("icon 7") << QStringList{"Buttons(7)"} << p;
    }
    {
        Properties p;
        p.toolTipMode = ToolTipMode::Time;
        p.toolTipFormat = 1;
        QTest::newRow("time tooltip, 24 hours") << QStringList{"Option1(1)", "Combo1(1)=1"} << p;
        // The row below changes only the date list, which must have no effect while the time is
        // chosen, so the format stays at 0.
        p.toolTipFormat = 0;
        QTest::newRow("time tooltip takes the time list's format")
            << QStringList{"Option1(1)", "Combo1(0)=2"} << p;
        p.toolTipMode = ToolTipMode::Date;
        p.toolTipFormat = 2;
        QTest::newRow("short date") << QStringList{"Option1(1)", "Combo1(1)=1", "Option1(0)", "Combo1(0)=2"}
                                    << p;
        p.toolTipMode = ToolTipMode::Alarm;
        // No format is different from format 0: it tells the program to keep the format it has.
        p.toolTipFormat.reset();
        QTest::newRow("next alarm has no format") << QStringList{"Option1(2)"} << p;
        p.toolTipMode = ToolTipMode::None;
        QTest::newRow("no tooltip has no format")
            << QStringList{"Option1(0)", "Combo1(0)=1", "Option1(3)"} << p;
    }
    {
        Properties p;
        p.autostart = true;
        QTest::newRow("start at login") << QStringList{"Autostart"} << p;
    }
}

void TestProperties::editsGiveTheChosenValue()
{
    QFETCH(QStringList, edits);
    QFETCH(Properties, expected);
    PropertiesFixture d;
    d.f.start();
    PropertiesContext context = d.program().propertiesContext();
    QList<Properties> applied;
    // Replaces the program's apply with a recorder, so what the dialog hands over can be seen
    // without anything being saved.
    context.apply = [&applied](const Properties& chosen) { applied.append(chosen); };
    QVERIFY(d.openWith(context));
    edit(d, edits);
    // The value is already complete before Apply is pressed, and bad times are already replaced in
    // it.
    QCOMPARE(d.form->chosenProperties(), expected);

    // Apply hands that value on once, Cancel nothing; the program's own state and file stay.
    d.press("Command1(2)");
    QCOMPARE(applied, QList<Properties>{expected});
    // Apply also rewrites the boxes. For the row with "25:99" the first box now shows midnight,
    // which is the time that was handed over.
    QCOMPARE(d.text("Text1(0)")->text(), formatNamed(expected.quietStart, NamedFormat::MediumTime));
    QCOMPARE(d.text("Text1(1)")->text(), formatNamed(expected.quietStop, NamedFormat::MediumTime));
    d.press("Command1(1)");
    // Cancel after Apply adds nothing, so the count stays at one.
    QCOMPARE(applied.size(), 1);
    QVERIFY(QSettings(d.f.settingsPath(), QSettings::IniFormat).allKeys().isEmpty());
    QCOMPARE(d.program().options(), OptionState());
}

// Skips the dialog and gives values straight to the program. As before, p is carried on from row
// to row.
void TestProperties::applyPutsTheValueInForce_data()
{
    // The program started with icon 3 and the time tooltip in its 24-hour format.
    QTest::addColumn<Properties>("chosen");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<int>("icon");        // the picture of the icon set in force; 0 the muted one
    QTest::addColumn<QString>("toolTip"); // as sent, at 19:05:30
    QTest::addColumn<int>("format");      // in force afterwards
    Properties p;
    QTest::newRow("first-run choice") << p << false << 2 << "Wednesday, 4 March 2026" << 0;
    p.iconNumber = 0;
    p.toolTipMode = ToolTipMode::Time;
    p.toolTipFormat = 0;
    // Icon 0 means no choice, so icon 3 from the start stays in force.
    QTest::newRow("no icon keeps the one in force") << p << false << 3 << "07:05 PM" << 0;
    p.iconNumber = 8;
    // Icon 8 comes into force behind the muted picture. The tray shows it only in the next row,
    // where the program is not muted.
    QTest::newRow("muted shows the muted picture") << p << true << 0 << "07:05 PM" << 0;
    p.toolTipMode = ToolTipMode::Alarm;
    p.toolTipFormat.reset();
    // The value carries no format, so the 1 from the start stays, whereas the rows before brought
    // 0 with them.
    QTest::newRow("next alarm keeps the format in force") << p << false << 8 << "Next Alarm: " << 1;
}

void TestProperties::applyPutsTheValueInForce()
{
    QFETCH(Properties, chosen);
    QFETCH(bool, muted);
    QFETCH(int, icon);
    QFETCH(QString, toolTip);
    QFETCH(int, format);
    PropertiesFixture d;
    // Stored before the start, so that icon, mode and format differ from the first-run ones and a
    // value left unchanged can be told from a default.
    d.store(Setting::Icon.key, "3");
    d.store(Setting::ToolTip.key, "Time");
    d.store(Setting::ToolTipType.key, "1");
    d.f.clock.set(QDateTime(QDate(2026, 3, 4), QTime(19, 5, 30)));
    d.f.start();
    if (muted)
        d.program().mnuCmdMute()->trigger();
    // Muting sends to the tray too, so the record is emptied after it.
    d.f.tray.clear();
    // A copy taken before the change, since options() returns the program's live state.
    const OptionState before = d.program().options();
    // Applying also switches the autostart entry, so the entry's present state is filled in and
    // stays as it is.
    chosen.autostart = autostartEnabled();
    d.program().applyProperties(chosen);

    QCOMPARE(d.f.tray.sent().size(), 1);
    const auto& sent = d.f.tray.sent().last();
    QCOMPARE(sent.command, TrayCommand::Modify);
    QCOMPARE(sent.toolTip, toolTip);
    QCOMPARE(imageOf(sent.record.hIcon), imageOf(icon == 0 ? Art::mutedIcon() : Art::iconSetIcon(icon)));
    // 3 is the icon the program started with, kept when none is chosen.
    const int shown = chosen.iconNumber > 0 ? chosen.iconNumber : 3;
    QCOMPARE(imageOf(d.program().mainIcon()), imageOf(Art::iconSetIcon(shown)));
    QCOMPARE(imageOf(d.program().mainForm()->windowIcon()), imageOf(Art::iconSetIcon(shown)));
    const OptionState& inForce = d.program().options();
    // The new options are the old ones with the chosen values laid over them. Whatever the dialog
    // does not cover, muting included, has to survive.
    QCOMPARE(inForce, withProperties(before, chosen));
    QCOMPARE(inForce.ToolTipFormat, format);
    QCOMPARE(inForce.Muted, muted);
    // What is in force is what the next start reads.
    OptionState reloaded = inForce;
    // Muting is not stored, so a program started afresh is not muted.
    reloaded.Muted = false;
    QCOMPARE(LoadOptions(d.f.store()).options, reloaded);
}

void TestProperties::applyFindsTheAlarmsAnew()
{
    PropertiesFixture d;
    d.f.start();
    // Written behind the running program's back, as the Alarms tab's editor would.
    AlarmRow row;
    row.description = QStringLiteral("Dentist");
    row.message = QStringLiteral("m");
    row.frequency = 0;
    row.date = QStringLiteral("2026-03-04");
    row.time = QStringLiteral("15:30:00");
    row.other = QStringLiteral("1,1,1,1,1,1,1,");
    // The row goes in after the start, so the program does not know it yet. Only a new search
    // during the apply can bring "Dentist" into the tooltip.
    QVERIFY(AlarmDatabase(d.f.databasePath()).insertRow(row));
    Properties chosen;
    chosen.toolTipMode = ToolTipMode::Alarm;
    chosen.toolTipFormat.reset();
    chosen.autostart = autostartEnabled();
    d.f.tray.clear();
    d.program().applyProperties(chosen);
    QCOMPARE(d.f.tray.sent().size(), 1);
    QCOMPARE(d.f.tray.sent().last().toolTip, QStringLiteral("Next Alarm: Dentist"));
    QCOMPARE(d.program().scheduler().nextAlarm().NextAlarmTime, QTime(15, 30));
}

// The clock tick and the dialog both read the stored text, and have to make the same time of it.
// Otherwise the dialog would show one quiet period while the program kept another.
void TestProperties::tickAndDialogReadTheQuietTimesAlike_data()
{
    QTest::addColumn<QString>("handEdited"); // the start of the quiet period as the file holds it
    QTest::addColumn<QTime>("start");
    QTest::newRow("10 PM") << "10 PM" << QTime(22, 0);
    QTest::newRow("10:30pm") << "10:30pm" << QTime(22, 30);
    QTest::newRow("22.30") << "22.30" << QTime(22, 30);
    QTest::newRow("7:05 a.m.") << "7:05 a.m." << QTime(7, 5);
    QTest::newRow("as stored") << "09:15 PM" << QTime(21, 15);
    // A text that is no time counts as midnight for the tick as well, and does not turn the period
    // off.
    QTest::newRow("no time is the default") << "half past ten" << QTime(0, 0);
}

void TestProperties::tickAndDialogReadTheQuietTimesAlike()
{
    QFETCH(QString, handEdited);
    QFETCH(QTime, start);
    PropertiesFixture d;
    d.store(Setting::Snooze.key, "True");
    d.store(Setting::SnoozeStart.key, handEdited);
    // Just before midnight, so the period holds from each start to late in the same day. It must
    // end before 23:59 for the row starting at 0:00: the minute before that start is 23:59 of the
    // previous day, which has to lie outside the period.
    d.store(Setting::SnoozeStop.key, "11:58 PM");
    d.f.start();
    const QDate day(2026, 3, 5);

    // The tick: still speaking the minute before the start, silent from the start on.
    d.f.clock.set(QDateTime(day, start).addSecs(-60));
    d.program().ClockTick();
    QCOMPARE(d.program().options().IntervalMinutes, 15);
    d.f.clock.set(QDateTime(day, start));
    d.program().ClockTick();
    // Silence shows as an interval of 0 minutes in the options in force. The stored interval is a
    // separate value.
    QCOMPARE(d.program().options().IntervalMinutes, 0);

    // The dialog shows the text as it is and, applied unchanged, stores the same time.
    QVERIFY(d.open());
    QCOMPARE(d.text("Text1(0)")->text(), handEdited);
    QCOMPARE(d.form->chosenProperties().quietStart, start);
    d.press("Command1(0)");
    // Saving changes the form and not the time: "10 PM" is stored as "10:00 PM".
    QCOMPARE(d.stored(Setting::SnoozeStart.key), formatNamed(start, NamedFormat::MediumTime));
}

void TestProperties::customChimeBrowse_data()
{
    QTest::addColumn<QString>("storedFile");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("savedFile");
    QTest::newRow("file chosen") << "" << "/home/user/sounds/gong.wav" << "/home/user/sounds/gong.wav";
    QTest::newRow("file chosen over a stored one") << "/old/bell.wav" << "/new/gong.WAV" << "/new/gong.WAV";
    // An empty answer is how the fake file dialog reports Cancel. The file stored before, or none,
    // must then remain.
    QTest::newRow("cancel with none stored") << "" << "" << "";
    QTest::newRow("cancel keeps the stored file") << "/old/bell.wav" << "" << "/old/bell.wav";
}

void TestProperties::customChimeBrowse()
{
    QFETCH(QString, storedFile);
    QFETCH(QString, answer);
    QFETCH(QString, savedFile);
    PropertiesFixture d;
    if (!storedFile.isEmpty())
        d.store(Setting::CustomChimeFile.key, storedFile);
    d.f.files.answers = QStringList{answer};
    QVERIFY(d.open());
    d.get<QTabWidget>("TabStrip1")->setCurrentIndex(1);
    QComboBox* chimes = d.combo("Combo2");
    chimes->setFocus();
    // The focus arrives through the event loop, so the test waits for it before sending keys.
    QTRY_COMPARE(QApplication::focusWidget(), chimes);
    // The user moves from "Ting" to "Custom..." with the keyboard.
    QTest::keyClick(chimes, Qt::Key_Down);
    // Ting is at position 2, so one step down reaches Custom at 3 and asks for the file at once.
    QCOMPARE(chimes->currentIndex(), 3);
    QCOMPARE(d.f.files.asked().size(), 1);
    QCOMPARE(d.f.files.asked()[0].title, "Tellora Browse");
    QCOMPARE(d.f.files.asked()[0].filter, "Sounds (*.wav *.WAV)");
    QCOMPARE(d.f.files.asked()[0].initialPath, storedFile);
    // The file is only pending at this point. The store receives it when OK is pressed below.
    QCOMPARE(d.form->PendingChimeFile(), savedFile);

    d.press("Command1(0)");
    QCOMPARE(d.stored(Setting::ChimeType.key), "3");
    QCOMPARE(d.stored(Setting::CustomChimeFile.key), savedFile);
    QCOMPARE(d.program().options().ChimeType, 3);

    // Another chime chosen later leaves the stored file alone.
    QVERIFY(d.open());
    d.combo("Combo2")->setCurrentIndex(0);
    d.press("Command1(0)");
    QCOMPARE(d.stored(Setting::CustomChimeFile.key), savedFile);
    // Still the one question from before. Neither opening the dialog with Custom stored nor moving
    // to another chime has asked again.
    QCOMPARE(d.f.files.asked().size(), 1);
}

// The browse belongs to the user's own step onto Custom. Loading puts the list on the same entry,
// on opening and on a later reload, and must not bring up a file dialog.
void TestProperties::loadedCustomChimeDoesNotBrowse()
{
    PropertiesFixture d;
    d.store(Setting::ChimeType.key, "3");
    d.store(Setting::CustomChimeFile.key, "/sounds/gong.wav");
    QVERIFY(d.open());
    d.combo("Combo3")->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), d.combo("Combo3"));
    d.form->GetProperties();
    QCOMPARE(d.combo("Combo2")->currentText(), "Custom...");
    QVERIFY(d.f.files.asked().isEmpty());
    QCOMPARE(d.form->PendingChimeFile(), "/sounds/gong.wav");
    // Choosing another entry with the keyboard does not browse either.
    d.combo("Combo2")->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), d.combo("Combo2"));
    QTest::keyClick(d.combo("Combo2"), Qt::Key_Up);
    QCOMPARE(d.combo("Combo2")->currentIndex(), 2);
    QVERIFY(d.f.files.asked().isEmpty());
}

namespace {

// A file dialog that is a real window: it takes the activation away and gives it back on closing.
class WindowedFileDialogs final : public FileDialogs
{
public:
    // Shows a real modal dialog in place of the file chooser and closes it again, so that the
    // Properties dialog loses and regains the activation as it would on a desktop.
    QString getOpenFileName(QWidget* parent, const QString&, const QString&, const QString&) override
    {
        QDialog dialog(parent);
        dialog.setWindowTitle(QStringLiteral("Tellora Browse"));
        // Arranged before exec(), which does not return until the dialog is closed.
        FormDriver::whenOpen([&dialog] {
            QVERIFY(FormDriver::activate(&dialog));
            dialog.accept();
        });
        dialog.exec();
        return answer;
    }
    QString answer;
};

} // namespace

// Returning from another window of the program normally reloads the dialog. After the browse that
// would bring back the stored chime and lose the file just chosen.
void TestProperties::browseReturnKeepsChoice()
{
    PropertiesFixture d;
    d.f.start();
    WindowedFileDialogs files;
    files.answer = QStringLiteral("/sounds/gong.wav");
    const PropertiesContext c = d.program().propertiesContext();
    // The program's own context with nothing but the file dialogs replaced, so OK still saves
    // through the program.
    QVERIFY(d.openWith(PropertiesContext{c.options, c.store, files, c.alarms, c.apply}));
    QComboBox* chimes = d.combo("Combo2");
    d.get<QTabWidget>("TabStrip1")->setCurrentIndex(1);
    chimes->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), chimes);
    QTest::keyClick(chimes, Qt::Key_Down);
    // The window manager hands the activation back to the dialog.
    QVERIFY(FormDriver::activate(d.form.get()));
    // Leaves time for a reload that comes late, through the event loop, before the choice is
    // checked.
    QTest::qWait(50);
    QCOMPARE(chimes->currentText(), "Custom...");
    QCOMPARE(d.form->PendingChimeFile(), "/sounds/gong.wav");
    d.press("Command1(0)");
    QCOMPARE(d.stored(Setting::CustomChimeFile.key), "/sounds/gong.wav");
}

// Coming back from a window of the program loads the stored values again and drops edits that were
// not applied.
void TestProperties::reactivationReloads()
{
    PropertiesFixture d;
    QVERIFY(d.open());
    // A window opened from the dialog (as the alarm editor is) and closed again.
    const auto visitAnotherWindow = [&d] {
        QDialog other(d.form.get());
        FormDriver::whenOpen([&other] {
            QVERIFY(FormDriver::activate(&other));
            other.accept();
        });
        other.exec();
        // Activates the dialog explicitly, since regaining the activation is what sets off the
        // reload.
        QVERIFY(FormDriver::activate(d.form.get()));
    };

    d.combo("Combo3")->setCurrentIndex(4);
    d.click("Option2(1)");
    visitAnotherWindow();
    // Neither edit was applied, so the interval goes from 60 back to 15 and the voice back to
    // female.
    QCOMPARE(d.combo("Combo3")->currentText(), "15");
    QVERIFY(d.option("Option2(0)")->isChecked());

    d.combo("Combo3")->setCurrentIndex(3);
    d.press("Command1(2)");
    // 30 minutes were applied and 5 chosen afterwards. The reload must give 30, the stored value,
    // and not the default 15.
    d.combo("Combo3")->setCurrentIndex(0);
    visitAnotherWindow();
    QCOMPARE(d.combo("Combo3")->currentText(), "30");
}

void TestProperties::reloadOnlyOnReturnFromOwnWindow_data()
{
    QTest::addColumn<QString>("away");
    QTest::addColumn<bool>("reloads");
    // Focus going to another program: no window of this one becomes active meanwhile.
    QTest::newRow("another program's window") << "other program" << false;
    QTest::newRow("the tray menu") << "menu" << false;
    QTest::newRow("the alarm editor, closed") << "editor" << true;
    QTest::newRow("About, a window with no owner") << "about" << true;
    QTest::newRow("an alarm's message box") << "box" << true;
}

// Leaves an edit unsaved, sends the activation away in one of five ways and looks at the interval
// on return: 60 means the edit survived, 15 that the dialog was loaded again.
void TestProperties::reloadOnlyOnReturnFromOwnWindow()
{
    QFETCH(QString, away);
    QFETCH(bool, reloads);
    PropertiesFixture d;
    QVERIFY(d.open());
    d.combo("Combo3")->setCurrentIndex(4);

    if (away == "other program") {
        // What Qt does when the window system gives the focus to another program and back.
        QApplication::setActiveWindow(nullptr);
        QTRY_VERIFY(!d.form->isActiveWindow());
        QApplication::setActiveWindow(d.form.get());
    } else if (away == "menu") {
        QMenu menu;
        menu.addAction(QStringLiteral("&Mute"));
        menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        menu.close();
    } else if (away == "editor") {
        // Set up before the click, because the button opens the editor as a modal window and the
        // click returns only once it is closed.
        FormDriver::whenOpen([] {
            QWidget* editor = nullptr;
            QTRY_VERIFY((editor = QApplication::activeModalWidget()) != nullptr);
            QVERIFY(FormDriver::activate(editor));
            qobject_cast<QDialog*>(editor)->reject();
        });
        d.shown(d.get<QPushButton>("Command2(0)"))->click();
    } else {
        // Has no parent, unlike the editor, so the dialog cannot recognise it as a window it owns.
        QDialog other;
        other.setObjectName(away == "box" ? QStringLiteral("MessageBox") : QStringLiteral("frmAbout"));
        FormDriver::whenOpen([&other] {
            QVERIFY(FormDriver::activate(&other));
            other.accept();
        });
        other.exec();
    }
    // All the branches end here with the dialog active again, so the rows differ only in where the
    // activation had been.
    QVERIFY(FormDriver::activate(d.form.get()));
    QCOMPARE(d.combo("Combo3")->currentText(), reloads ? "15" : "60");
}

void TestProperties::typedTimes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("10 PM") << "10 PM" << "10:00 PM";
    QTest::newRow("10pm") << "10pm" << "10:00 PM";
    QTest::newRow("10:30pm") << "10:30pm" << "10:30 PM";
    QTest::newRow("22:30") << "22:30" << "10:30 PM";
    QTest::newRow("22.30") << "22.30" << "10:30 PM";
    QTest::newRow("7:05 a.m.") << "7:05 a.m." << "07:05 AM";
    QTest::newRow("7 A.M.") << "7 A.M." << "07:00 AM";
    QTest::newRow("12 am is midnight") << "12 am" << "12:00 AM";
    QTest::newRow("12pm is noon") << "12pm" << "12:00 PM";
    QTest::newRow("00:00") << "00:00" << "12:00 AM";
    // Spaces around the time are ignored and the seconds dropped, as the stored form has none.
    QTest::newRow("with seconds") << " 6:15:30 PM " << "06:15 PM";
    QTest::newRow("Medium Time as stored") << "05:30 PM" << "05:30 PM";
    // No time of day: the start's replacement, shown in the box as well.
    QTest::newRow("25:99") << "25:99" << "12:00 AM";
    QTest::newRow("13 PM") << "13 PM" << "12:00 AM";
    // A bare number is no time of day, although "10 PM" and "10pm" are. It needs minutes or a half
    // of the day.
    QTest::newRow("an hour alone") << "10" << "12:00 AM";
    QTest::newRow("words") << "half past ten" << "12:00 AM";
    QTest::newRow("empty") << "" << "12:00 AM";
}

void TestProperties::typedTimes()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    PropertiesFixture d;
    QVERIFY(d.open());
    // The quiet period has to be on first, because a disabled box takes no keys.
    d.click("Option3(1)");
    d.text("Text1(0)")->clear();
    QTest::keyClicks(d.text("Text1(0)"), typed);
    d.press("Command1(2)");
    QCOMPARE(d.stored(Setting::SnoozeStart.key), stored);
    QCOMPARE(d.text("Text1(0)")->text(), stored);

    // After OK the next opening shows what was stored.
    d.text("Text1(0)")->setText(typed);
    // The raw text was put back just before, so OK has to convert it by itself, as Apply did.
    d.press("Command1(0)");
    QCOMPARE(d.stored(Setting::SnoozeStart.key), stored);
    QVERIFY(d.open());
    // Read from a new dialog, so the text comes from the store and not from the old box.
    QCOMPARE(d.text("Text1(0)")->text(), stored);
}

// Creates the application and runs the private slots as tests. The included file is made by moc,
// which is needed here because the class with Q_OBJECT stands in a source file and not in a
// header.
QTEST_MAIN(TestProperties)
#include "TestProperties.moc"
