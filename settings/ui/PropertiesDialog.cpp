/*
 * Builds a four-tab settings window and moves values between its controls and the rest of the
 * program. The constructor makes the widgets once, and loading happens later, when the window
 * becomes active and event() finds the reload flag set. GetProperties then fills the controls from
 * the store, the hour mode in force and the autostart entry. OK and Apply go through
 * SaveProperties, which gathers the controls into one Properties value and hands it to the
 * context's apply callback. The small click handlers only keep dependent controls enabled,
 * captioned or selected to match, and they also run while loading, because the signals are not
 * blocked.
 */
#include "PropertiesDialog.h"

#include "art/Art.h"
#include "platform/real/SpokenName.h"
#include "platform/FileDialogs.h"
#include "platform/NamedFormats.h"
#include "ui/CenterForm.h"
#include "ui/FocusReturn.h"
#include "settings/Autostart.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kBrowseTitle = QStringLiteral("Tellora Browse");
const QString kBrowseFilter = QStringLiteral("Sounds (*.wav *.WAV)");
// This caption and the next share one check box; Combo4_Click swaps them with the hour format, and
// the & marks the Alt key of each.
const QString kAmPmCaption = QStringLiteral("AM/&PM");
const QString kHoursMinutesCaption = QStringLiteral("Hours/Min&utes");
// Combo2_Click compares this with the current index of the chime list, so it has to stay the
// position of the "Custom..." entry.
constexpr int kCustomChime = Properties::kCustomChime;

// Gives names such as "Check1(2)" for "Check1" and 2. The constructor looks that very name up with
// findChild, so a change of the pattern must be made there too.
QString indexed(const char* name, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// Returns the widget it was given with its full type, so a control can be created, named and
// assigned in one expression. Ownership does not change.
template <typename T>
T* named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// A frame of a panel with its small picture and description at the top left; the frame's own
// controls go into the returned layout below them.
QVBoxLayout* addFrame(QVBoxLayout* panel, int index, const QString& caption, Art::FramePicture picture,
                      const QString& description, bool wrap = false)
{
    // The frame has no parent until panel->addWidget below, which gives it to the widget that owns
    // the panel's layout.
    auto* frame = named(new QGroupBox(caption), indexed("Frame1", index));
    auto* image = named(new QLabel(frame), indexed("Image1", index));
    image->setPixmap(Art::framePicture(picture));
    image->setFixedSize(32, 32);
    auto* label = named(new QLabel(description, frame), indexed("Label1", index));
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* header = new QHBoxLayout;
    header->addWidget(image, 0, Qt::AlignTop);
    header->addWidget(label, 1);
    auto* layout = new QVBoxLayout(frame);
    layout->addLayout(header);
    auto* body = new QVBoxLayout;
    // The indent of 40 pixels clears the 32-pixel picture, so the controls start roughly under the
    // description.
    body->setContentsMargins(40, 0, 0, 0);
    layout->addLayout(body);
    panel->addWidget(frame);
    return body;
}

// A negative index means a list that stands alone: "Combo3" with -1 keeps its bare name, while
// "Combo1" with 1 becomes "Combo1(1)". The entries go in before a caller can connect to the list,
// so filling it runs no handler.
QComboBox* makeList(const char* name, int index, const QStringList& entries)
{
    auto* combo = new QComboBox;
    combo->setObjectName(index < 0 ? QLatin1String(name) : indexed(name, index));
    combo->addItems(entries);
    return combo;
}

} // namespace

// The order matters: the build methods create the controls that the size, Tab order and spoken
// names rely on, so the tabs come first. The copied context still holds references to the options,
// the store and other objects, which must outlive the dialog.
frmProperties::frmProperties(const PropertiesContext& context, QWidget* parent)
    : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("frmProperties"));
    returnFocusToOpeners();
    setWindowTitle(QStringLiteral("Tellora Properties"));
    // CustomizeWindowHint drops the default decorations, so the frame has just the title and close
    // button named here, with no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_tabStrip = named(new QTabWidget(this), QStringLiteral("TabStrip1"));
    const std::array<QString, 4> captions{QStringLiteral("General"), QStringLiteral("Advanced"),
                                          QStringLiteral("Appearance"), QStringLiteral("Alarms")};
    // The position in this array is the tab's position and picks its caption. The fourth page
    // starts as a bare widget and receives the alarm list below.
    const std::array<QWidget*, 4> panels{buildGeneral(), buildAdvanced(), buildAppearance(), new QWidget};
    for (int i = 0; i < 4; ++i) {
        panels[std::size_t(i)]->setObjectName(indexed("TabDialog", i));
        m_tabStrip->addTab(panels[std::size_t(i)], captions[std::size_t(i)]);
    }
    auto* alarmsLayout = new QVBoxLayout(panels[3]);
    m_alarmsPanel = new AlarmsPanel(m_context.alarms, panels[3]);
    alarmsLayout->addWidget(m_alarmsPanel);
    m_tabStrip->setCurrentIndex(0);

    const std::array<QString, 3> buttonCaptions{QStringLiteral("OK"), QStringLiteral("Cancel"),
                                                QStringLiteral("&Apply")};
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (int i = 0; i < 3; ++i) {
        auto* button = named(new QPushButton(buttonCaptions[std::size_t(i)], this), indexed("Command1", i));
        // Push buttons in a QDialog are auto-default unless told otherwise, and then Enter would
        // press Cancel or Apply while one of them has the focus. With this off, OK stays the
        // default.
        button->setAutoDefault(false);
        button->setMinimumWidth(80);
        // The index is captured by value and selects the action in Command1_Click: 0 OK, 1 Cancel,
        // 2 Apply.
        connect(button, &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        buttons->addWidget(button);
        // OK is the default button, pressed by Enter.
        if (i == 0)
            button->setDefault(true);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabStrip, 1);
    layout->addLayout(buttons);

    // A fixed dialog border: about 400 by 410 pixels, more when the fonts need it.
    const QSize hint = sizeHint();
    // The larger value wins in each direction: a hint of 380 by 450 gives 400 by 450. The size is
    // fixed from here on, so all the tabs must be filled before this point.
    setFixedSize(std::max(hint.width(), 400), std::max(hint.height(), 410));

    // The Advanced tab's Tab order follows its rows as the screen shows them: each list right after the
    // choice it belongs to.
    const std::array<QWidget*, 7> advancedOrder{m_femaleVoice, m_maleVoice, m_chime, m_chimeList, m_theTimeIs,
                                                findChild<QCheckBox*>(QStringLiteral("Check1(2)")), m_hourModeList};
    // Each call puts one widget right after its predecessor, so the chain has to be laid from
    // front to back.
    for (std::size_t i = 1; i < advancedOrder.size(); ++i)
        setTabOrder(advancedOrder[i - 1], advancedOrder[i]);
    setTabOrder(m_hourModeList, m_amPmHours);

    // Ctrl+Tab and Ctrl+Shift+Tab turn the tabs from whatever control has the focus; a list would
    // otherwise take them as a search for an entry and the tab strip would never see them.
    const auto turnTabs = [this](int step) {
        // Adding count keeps the left side from going negative, as % would then give a negative
        // index. From tab 0 a step of -1 gives (0 - 1 + 4) % 4 = 3, and from tab 3 a step of 1
        // gives 8 % 4 = 0.
        const int count = m_tabStrip->count();
        m_tabStrip->setCurrentIndex((m_tabStrip->currentIndex() + step + count) % count);
    };
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this), &QShortcut::activated, this,
            [turnTabs] { turnTabs(1); });
    // Qt can report Shift+Tab either as Tab with Shift or as Backtab, so both forms are
    // registered.
    for (const QKeySequence& back : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)})
        connect(new QShortcut(back, this), &QShortcut::activated, this, [turnTabs] { turnTabs(-1); });

    // Lists with no label of their own on screen, named once they sit in their frames.
    setSpokenName(m_chimeList, QStringLiteral("Chime sound"));
    setSpokenName(m_hourModeList, QStringLiteral("Hour format"));
    setSpokenName(m_dateFormatList, QStringLiteral("Date format"));
    setSpokenName(m_timeFormatList, QStringLiteral("Time format"));

    // Centred on the desktop once, when the window is made.
    CenterForm(this);
    // The filter sits on the application because activation of the other windows has to be seen as
    // well. It goes in last, so nothing reaches eventFilter during construction, and Qt drops it
    // when the dialog is destroyed.
    qApp->installEventFilter(this);
}

frmProperties::~frmProperties() = default;

// Returns the page without a parent; the tab strip takes it over when the constructor adds it.
QWidget* frmProperties::buildGeneral()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);

    QVBoxLayout* interval = addFrame(layout, 2, QStringLiteral("Tellora Interval"), Art::FramePicture::Interval,
                                     QStringLiteral("You can customize the interval at which Tellora says the time."),
                                     true);
    auto* sentence = new QHBoxLayout;
    auto* every = named(new QLabel(QStringLiteral("Announce the time &every ")), QStringLiteral("Label2(0)"));
    // Settings hold the position in this list and not the minutes: 2 stands for "15". Reordering
    // or inserting entries would change the meaning of values already stored.
    m_intervalList = makeList("Combo3", -1, {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"),
                                              QStringLiteral("30"), QStringLiteral("60")});
    every->setBuddy(m_intervalList);
    m_intervalList->setAccessibleName(QStringLiteral("Announce the time every (minutes)"));
    sentence->addWidget(every);
    sentence->addWidget(m_intervalList);
    sentence->addWidget(named(new QLabel(QStringLiteral("minutes")), QStringLiteral("Label2(1)")));
    sentence->addStretch();
    interval->addLayout(sentence);

    QVBoxLayout* snooze = addFrame(layout, 4, QStringLiteral("Snooze"), Art::FramePicture::Snooze,
                                   QStringLiteral("You can set a time period in which Tellora stays silent."));
    auto* grid = new QGridLayout;
    m_alwaysAnnounce = named(new QRadioButton(QStringLiteral("Always &say the time")), indexed("Option3", 0));
    m_quietBetween = named(new QRadioButton(QStringLiteral("Make no announcement &between:")), indexed("Option3", 1));
    m_quietStart = named(new QLineEdit, indexed("Text1", 0));
    m_quietStop = named(new QLineEdit, indexed("Text1", 1));
    auto* andLabel = named(new QLabel(QStringLiteral("a&nd:")), QStringLiteral("Label2(2)"));
    andLabel->setBuddy(m_quietStop);
    m_quietStart->setAccessibleName(QStringLiteral("Silent from"));
    m_quietStop->setAccessibleName(QStringLiteral("Silent until"));
    // A screen reader names a box by the label it is the buddy of, "and:" alone says nothing.
    andLabel->setAccessibleName(QStringLiteral("Silent until"));
    for (QLineEdit* box : {m_quietStart, m_quietStop}) {
        box->setFixedWidth(90);
        // Matches the choice checked below, "Always say the time". That check is made before the
        // signals are connected, so Option3_Click does not run for it and the boxes must start
        // disabled by hand.
        box->setEnabled(false);
    }
    grid->addWidget(m_alwaysAnnounce, 0, 0, 1, 2);
    grid->addWidget(m_quietBetween, 1, 0);
    grid->addWidget(m_quietStart, 1, 1);
    grid->addWidget(andLabel, 2, 0, Qt::AlignRight);
    grid->addWidget(m_quietStop, 2, 1);
    grid->setColumnStretch(2, 1);
    // The controls become children of the frame here. Radio buttons exclude their siblings under
    // one parent, so this pair stays independent of the radio buttons in other frames.
    snooze->addLayout(grid);
    m_alwaysAnnounce->setChecked(true);
    // The index is that of the objectName: 0 always announce, 1 quiet between the two times.
    const std::array<QRadioButton*, 2> quietChoices{m_alwaysAnnounce, m_quietBetween};
    for (int i = 0; i < 2; ++i)
        connect(quietChoices[std::size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            // A change of choice fires toggled twice, once for the button going off and once for
            // the one going on. Acting on the second alone runs the handler once.
            if (on)
                Option3_Click(i);
        });

    // Not one of the Options keys: the choice is the autostart entry itself.
    m_autostart = named(new QCheckBox(QStringLiteral("Start Tellora when I &log in")), QStringLiteral("Autostart"));
    layout->addWidget(m_autostart);

    layout->addStretch();
    return panel;
}

// Starts in a state that agrees with itself: female voice, 12-hour format locked, chime on with
// its list enabled. It is set before the connections are made, so the handlers do not run for it.
QWidget* frmProperties::buildAdvanced()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);

    QVBoxLayout* voice = addFrame(layout, 6, QStringLiteral("Voice"), Art::FramePicture::Voice,
                                  QStringLiteral("You can choose the Tellora voice."));
    auto* voices = new QHBoxLayout;
    m_femaleVoice = named(new QRadioButton(QStringLiteral("&Female Voice")), indexed("Option2", 0));
    m_maleVoice = named(new QRadioButton(QStringLiteral("&Male Voice")), indexed("Option2", 1));
    voices->addWidget(m_femaleVoice);
    voices->addSpacing(24);
    voices->addWidget(m_maleVoice);
    voices->addStretch();
    voice->addLayout(voices);
    m_femaleVoice->setChecked(true);

    QVBoxLayout* speaking = addFrame(layout, 3, QStringLiteral("Speaking Options"), Art::FramePicture::Speaking,
                                     QStringLiteral("You can choose what Tellora says."));
    auto* grid = new QGridLayout;
    m_chime = named(new QCheckBox(QStringLiteral("&Chime")), indexed("Check1", 0));
    m_theTimeIs = named(new QCheckBox(QStringLiteral("\"T&he Time Is...\"")), indexed("Check1", 1));
    auto* timeAlwaysSaid = named(new QCheckBox(QStringLiteral("T&ime")), indexed("Check1", 2));
    m_amPmHours = named(new QCheckBox(kAmPmCaption), indexed("Check1", 3));
    m_chimeList = makeList("Combo2", -1, {QStringLiteral("Westminster"), QStringLiteral("Tick-Tock"),
                                           QStringLiteral("Ting"), QStringLiteral("Custom...")});
    m_hourModeList = makeList("Combo4", -1, {});
    // The number beside each text is what chosenProperties reads back as the hour mode.
    // GetProperties, Option2_Click and Combo4_Click go by position instead, 0 for 12-hour and 1
    // for 24-hour, so both the data and the order must stay.
    m_hourModeList->addItem(QStringLiteral("12-hour format"), 12);
    m_hourModeList->addItem(QStringLiteral("24-hour format"), 24);
    m_chime->setChecked(true);
    m_chimeList->setCurrentIndex(2);
    // The time itself is always said.
    timeAlwaysSaid->setChecked(true);
    timeAlwaysSaid->setEnabled(false);
    m_hourModeList->setEnabled(false);
    // In the order of the spoken sentence, which is also that of the objectNames Check1(0) to Check1(3).
    const std::array<QCheckBox*, 4> spokenOrder{m_chime, m_theTimeIs, timeAlwaysSaid, m_amPmHours};
    for (int row = 0; row < 4; ++row)
        grid->addWidget(spokenOrder[std::size_t(row)], row, 0);
    grid->addWidget(m_chimeList, 0, 1);
    grid->addWidget(m_hourModeList, 2, 1);
    grid->setColumnMinimumWidth(0, 130);
    grid->setColumnStretch(2, 1);
    speaking->addLayout(grid);

    // The index is that of the objectName: 0 female, 1 male.
    const std::array<QRadioButton*, 2> voiceChoices{m_femaleVoice, m_maleVoice};
    for (int i = 0; i < 2; ++i)
        connect(voiceChoices[std::size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option2_Click(i);
        });
    for (int i = 0; i < 4; ++i)
        connect(spokenOrder[std::size_t(i)], &QCheckBox::toggled, this, [this, i] { Check1_Click(i); });
    // This signal also fires for changes made in code, so the caption of the fourth check box
    // follows when a load or a switch of voice moves the list.
    connect(m_hourModeList, &QComboBox::currentIndexChanged, this, &frmProperties::Combo4_Click);
    // Only a selection by the user (mouse or keyboard) can open the browse.
    connect(m_chimeList, &QComboBox::activated, this, &frmProperties::Combo2_Click);

    layout->addStretch();
    return panel;
}

QWidget* frmProperties::buildAppearance()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);

    QVBoxLayout* icons = addFrame(layout, 0, QStringLiteral("Icons"), Art::FramePicture::Icons,
                                  QStringLiteral("You can customize the icon shown on the taskbar."));
    auto* toolbar = named(new QToolBar, QStringLiteral("Toolbar1"));
    toolbar->setIconSize(QSize(16, 16));
    toolbar->setFloatable(false);
    toolbar->setMovable(false);
    // Button ids run from 1 to kIconCount and are the icon numbers themselves, so the checked id
    // can be taken as the setting. The pointer array counts from 0, so icon 1 sits at index 0.
    m_iconButtons = new QButtonGroup(this);
    m_iconButtons->setExclusive(true);
    for (int n = 1; n <= kIconCount; ++n) {
        auto* button = named(new QToolButton, indexed("Buttons", n));
        button->setIcon(Art::iconSetIcon(n));
        button->setAccessibleName(QStringLiteral("Icon %1").arg(n));
        button->setIconSize(QSize(16, 16));
        button->setCheckable(true);
        button->setAutoRaise(true);
        toolbar->addWidget(button);
        m_iconButtons->addButton(button, n);
        m_iconSetButtons[std::size_t(n - 1)] = button;
    }
    icons->addWidget(toolbar);

    QVBoxLayout* tip = addFrame(layout, 1, QStringLiteral("Tool Tip"), Art::FramePicture::ToolTip,
                                QStringLiteral("You can change the tool tip that is displayed when you move the "
                                               "mouse over the Tellora icon on the taskbar."),
                                true);
    auto* grid = new QGridLayout;
    const std::array<QString, 4> captions{QStringLiteral("&Date"), QStringLiteral("&Time"),
                                          QStringLiteral("Ne&xt Alarm"), QStringLiteral("D&on't Show a Tool Tip")};
    // Holds the addresses of the members so that the loop can fill them. Captions, choices and the
    // cases of Option1_Click share this order, Date first and Time second, which is not the
    // numbering of ToolTipMode.
    const std::array<QRadioButton**, 4> choices{&m_toolTipDate, &m_toolTipTime, &m_toolTipAlarm, &m_toolTipNone};
    for (int i = 0; i < 4; ++i) {
        QRadioButton* choice = named(new QRadioButton(captions[std::size_t(i)]), indexed("Option1", i));
        *choices[std::size_t(i)] = choice;
        // Date and Time leave the second column free for their format lists; the two choices below
        // them span both columns.
        grid->addWidget(choice, i, 0, 1, i < 2 ? 1 : 2);
        connect(choice, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option1_Click(i);
        });
    }
    // The position in either list is the format index handed on with the tooltip mode, so for
    // dates 0 is long, 1 medium and 2 short.
    m_dateFormatList = makeList("Combo1", 0, {QStringLiteral("Long Date"), QStringLiteral("Medium Date"),
                                              QStringLiteral("Short Date")});
    m_timeFormatList = makeList("Combo1", 1, {QStringLiteral("12-Hour Format"), QStringLiteral("24-Hour Format")});
    // Each list sits on the row of its choice, Date or Time.
    const std::array<QComboBox*, 2> formatLists{m_dateFormatList, m_timeFormatList};
    for (int i = 0; i < 2; ++i) {
        // None of the four choices is checked yet, so both lists wait disabled until a load checks
        // one and Option1_Click enables the list that belongs to it.
        formatLists[std::size_t(i)]->setEnabled(false);
        grid->addWidget(formatLists[std::size_t(i)], i, 1);
    }
    grid->setColumnMinimumWidth(0, 90);
    grid->setColumnStretch(2, 1);
    tip->addLayout(grid);

    layout->addStretch();
    return panel;
}

// Decides whether an activation reloads the controls. One that arrives during the browse is
// ignored, one that arrives late from it is used up by the skip flag, and otherwise a reload needs
// m_reloadOnActivation and no load in progress. The event goes on to QDialog in every case.
bool frmProperties::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        if (m_browsing) {
            // the browse dialog handing activation back while it closes
        } else if (m_skipNextActivation) {
            m_skipNextActivation = false;
        } else if (!m_loading && m_reloadOnActivation) {
            // Cleared before the load, because GetProperties processes events and another window
            // activated in there may set the flag again for the next return.
            m_reloadOnActivation = false;
            GetProperties();
        }
    } else if (event->type() == QEvent::WindowDeactivate && m_browsing) {
        // The browse took the activation away, so one is expected back. It may arrive after
        // m_browsing is already false, and this flag lets event() recognise it then.
        m_skipNextActivation = true;
    }
    return QDialog::event(event);
}

// Only takes note and leaves each event to the base class, since the filter sees the events of the
// whole application.
bool frmProperties::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && watched != this && !m_browsing) {
        // Menus, list pop-ups, tooltips and the tray icon's own window are not windows to return from.
        const auto* widget = qobject_cast<QWidget*>(watched);
        // Qt passes WindowActivate on to the child widgets of a window, this dialog's own
        // included, so only top-level widgets count. The tray icon's window is matched by class
        // name because its class is private to Qt.
        if (widget && widget->isWindow() && widget->windowType() != Qt::Popup
            && widget->windowType() != Qt::ToolTip && !widget->inherits("QSystemTrayIconSys"))
            m_reloadOnActivation = true;
    }
    return QDialog::eventFilter(watched, event);
}

// Handlers run as the controls are set, so order matters: the voice comes before the hour mode,
// because Option2_Click puts the list back to 12-hour for the female voice and would undo a mode
// selected earlier.
void frmProperties::GetProperties()
{
    const SettingsStore& store = m_context.store;
    // Stays set to the last line. It keeps an activation delivered by processEvents below from
    // starting a second load inside this one, and keeps Combo2_Click from opening the browse.
    m_loading = true;

    // An index off the list selects the default's entry, "15", as start-up falls back to 15 minutes.
    const int interval = readSetting(store, Setting::Interval);
    m_intervalList->setCurrentIndex(interval >= 0 && interval < m_intervalList->count() ? interval
                                                                                       : Setting::Interval.fallback);

    (readSetting(store, Setting::Snooze) ? m_quietBetween : m_alwaysAnnounce)->setChecked(true);
    m_quietStart->setText(readSetting(store, Setting::SnoozeStart));
    m_quietStop->setText(readSetting(store, Setting::SnoozeStop));

    (readSetting(store, Setting::FemaleVoice) ? m_femaleVoice : m_maleVoice)->setChecked(true);

    // The handler that enables the chime list runs only if the state changes. If it does not, the
    // list is already right, since the tab was built with both switched on.
    m_chime->setChecked(readSetting(store, Setting::Chime));
    // Start-up keeps a negative type, but the list can only show one of its own entries.
    const int chimeType = readSetting(store, Setting::ChimeType);
    m_chimeList->setCurrentIndex(chimeType >= 0 && chimeType < m_chimeList->count() ? chimeType
                                                                                  : Setting::ChimeType.fallback);
    // Replaces a file that was browsed for but not applied, so a reload drops that choice along
    // with the other unapplied ones.
    m_pendingChimeFile = readSetting(store, Setting::CustomChimeFile);

    m_theTimeIs->setChecked(readSetting(store, Setting::TheTimeIs));
    m_amPmHours->setChecked(readSetting(store, Setting::AmPmHours));

    // The hour mode in force, not the stored one: the list shows what the voice says now.
    m_hourModeList->setCurrentIndex(m_context.options.HourMode == 12 ? 0 : 1);

    toolTipChoice(toolTipModeForText(readSetting(store, Setting::ToolTip)))->setChecked(true);
    // Both lists are loaded; each shows its first entry for an index it does not have.
    const int format = readSetting(store, Setting::ToolTipType);
    // One stored index serves both lists. A stored 2 selects "Short Date" in the first, but the
    // second has just two entries and takes the fallback.
    for (QComboBox* list : {m_dateFormatList, m_timeFormatList})
        list->setCurrentIndex(format >= 0 && format < list->count() ? format : Setting::ToolTipType.fallback);

    // A due clock tick may run here, in the middle of loading.
    QCoreApplication::processEvents();

    // A number off the set leaves the buttons as they are.
    const int icon = readSetting(store, Setting::Icon);
    // Icon numbers start at 1 and the array at 0, so number 1 checks element 0. The size is cast
    // to int so that the comparison stays signed. Checking one button releases the previous one
    // through the exclusive group.
    if (icon >= 1 && icon <= int(m_iconSetButtons.size()))
        m_iconSetButtons[std::size_t(icon - 1)]->setChecked(true);

    m_alarmsPanel->refresh();
    // Asks for the actual state of autostart, so a change made outside the dialog shows up at the
    // next load.
    m_autostart->setChecked(autostartEnabled());
    m_loading = false;
}

// Date leaves the switch and shares the final return with any value outside the enum, so the
// caller can use the result without a null check.
QRadioButton* frmProperties::toolTipChoice(ToolTipMode mode) const
{
    switch (mode) {
    case ToolTipMode::Time:
        return m_toolTipTime;
    case ToolTipMode::Alarm:
        return m_toolTipAlarm;
    case ToolTipMode::None:
        return m_toolTipNone;
    case ToolTipMode::Date:
        break;
    }
    return m_toolTipDate;
}

// Reads the controls and changes nothing, so the result is a snapshot that SaveProperties can keep
// using while it rewrites the time boxes.
Properties frmProperties::chosenProperties() const
{
    Properties p;
    p.intervalIndex = m_intervalList->currentIndex();
    p.quietPeriodOn = m_quietBetween->isChecked();
    // A box that does not hold a time of day counts as its default.
    p.quietStart = Setting::SnoozeStart.timeOf(m_quietStart->text());
    p.quietStop = Setting::SnoozeStop.timeOf(m_quietStop->text());
    p.femaleVoice = m_femaleVoice->isChecked();
    p.chimeOn = m_chime->isChecked();
    p.chimeType = m_chimeList->currentIndex();
    p.customChimeFile = m_pendingChimeFile;
    p.theTimeIsOn = m_theTimeIs->isChecked();
    p.amPmHoursOn = m_amPmHours->isChecked();
    // Taken from the entry's data, so this is 12 or 24 and not the list position.
    p.hourMode = m_hourModeList->currentData().toInt();
    // checkedId is -1 when no button is checked, which becomes 0 here. Real icon numbers start at
    // 1, so 0 can only mean that none is chosen.
    p.iconNumber = m_iconButtons->checkedId() > 0 ? m_iconButtons->checkedId() : 0;
    if (m_toolTipDate->isChecked()) {
        p.toolTipMode = ToolTipMode::Date;
        p.toolTipFormat = m_dateFormatList->currentIndex();
    } else if (m_toolTipTime->isChecked()) {
        p.toolTipMode = ToolTipMode::Time;
        p.toolTipFormat = m_timeFormatList->currentIndex();
    } else {
        // If none of the four choices is checked, the mode is None as well.
        p.toolTipMode = m_toolTipAlarm->isChecked() ? ToolTipMode::Alarm : ToolTipMode::None;
        // These two modes have no format list, so the format is left without a value instead of a
        // misleading 0.
        p.toolTipFormat.reset();
    }
    p.autostart = m_autostart->isChecked();
    return p;
}

// The values are collected before the boxes are rewritten, so what is applied comes from the
// user's text. Text that is not a time of day is replaced on screen by the default that was used
// for it.
void frmProperties::SaveProperties()
{
    const Properties chosen = chosenProperties();
    // Both boxes show what is stored, in the one form it is stored in.
    m_quietStart->setText(formatNamed(chosen.quietStart, NamedFormat::MediumTime));
    m_quietStop->setText(formatNamed(chosen.quietStop, NamedFormat::MediumTime));
    // The whole set goes out in one call. Without a callback the method does no more than tidy the
    // two boxes.
    if (m_context.apply)
        m_context.apply(chosen);
}

void frmProperties::Option3_Click(int index)
{
    for (QLineEdit* box : {m_quietStart, m_quietStop})
        box->setEnabled(index == 1);
}

// The female voice is tied to the 12-hour format: the list is set to it and locked, which also
// restores the AM/PM caption through Combo4_Click. Going back to the male voice unlocks the list
// but does not bring back an earlier 24-hour choice.
void frmProperties::Option2_Click(int index)
{
    if (index == 0) {
        m_hourModeList->setCurrentIndex(0);
        m_hourModeList->setEnabled(false);
    } else {
        m_hourModeList->setEnabled(true);
    }
}

// Only the chime has a dependent control. The other boxes also arrive here but change nothing
// until their state is read at a save.
void frmProperties::Check1_Click(int index)
{
    if (index == 0)
        m_chimeList->setEnabled(m_chime->isChecked());
}

void frmProperties::Combo4_Click()
{
    m_amPmHours->setText(m_hourModeList->currentIndex() == 1 ? kHoursMinutesCaption : kAmPmCaption);
}

// Opens the file browse when the user picks the custom entry. The result is only held in
// m_pendingChimeFile and takes effect with OK or Apply.
void frmProperties::Combo2_Click()
{
    if (m_loading || m_chimeList->currentIndex() != kCustomChime)
        return;
    // Only while the keyboard focus is in one of this form's drop-down lists (or its open list).
    bool inList = false;
    // Climbs from the focused widget to the nearest combo box, because an open list has the focus
    // in its own pop-up window. isAncestorOf looks within one window only, so it is asked about
    // the combo box and not about the focused widget.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<QComboBox*>(w)) {
            inList = isAncestorOf(w);
            break;
        }
    }
    if (!inList)
        return;

    // The browse starts from the applied file, not from an earlier pick that is still pending.
    const QString stored = readSetting(m_context.store, Setting::CustomChimeFile);
    // Must surround the call exactly: event() and eventFilter() use it to tell the activations
    // caused by the browse from a real return to the dialog.
    m_browsing = true;
    const QString chosen = m_context.files.getOpenFileName(this, kBrowseTitle, stored, kBrowseFilter);
    m_browsing = false;
    // Activation already handed back during the browse needs no skipping later.
    if (isActiveWindow())
        m_skipNextActivation = false;
    // An empty result means that no file was chosen, and the previous file stays.
    if (!chosen.isEmpty())
        m_pendingChimeFile = chosen;
}

// Switches both lists off and then the matching one on, so the last two choices, 2 and 3, leave
// both disabled.
void frmProperties::Option1_Click(int index)
{
    m_dateFormatList->setEnabled(false);
    m_timeFormatList->setEnabled(false);
    if (index == 0)
        m_dateFormatList->setEnabled(true);
    else if (index == 1)
        m_timeFormatList->setEnabled(true);
}

// OK saves before it closes, Cancel closes without saving, and Apply saves and leaves the dialog
// open. Cancel does not take back what an earlier Apply has done.
void frmProperties::Command1_Click(int index)
{
    switch (index) {
    case 0:
        SaveProperties();
        accept();
        break;
    case 1:
        reject();
        break;
    default:
        SaveProperties();
        break;
    }
}
