/*
 * Builds the tabbed properties window, loads its controls from the settings store and the options
 * in force, and on OK or Apply writes them back and puts them into effect. The constructor creates
 * and wires the controls; loading happens in GetProperties, which runs when the window is
 * activated with a reload pending. Four flags steer this: eventFilter notes that another window
 * was active, event decides whether to reload, and the loading and browsing flags hold a reload
 * back. The click handlers keep dependent controls enabled or disabled in step with the choices.
 */
#include "PropertiesDialog.h"

#include "alarms/AlarmDatabase.h"
#include "art/Art.h"
#include "platform/Clock.h"
#include "platform/SpokenName.h"
#include "platform/FileDialogs.h"
#include "platform/NamedFormats.h"
#include "platform/TrayIcon.h"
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
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextStream>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kBrowseTitle = QStringLiteral("Tellora Browse");
const QString kBrowseFilter = QStringLiteral("Sounds (*.wav *.WAV)");
const QString kAmPmCaption = QStringLiteral("AM/&PM");
const QString kHoursMinutesCaption = QStringLiteral("Hours/Min&utes");
// Position of "Custom..." in the chime list, counted from 0. List positions are stored directly as
// the chime type, so reordering the list would change the meaning of stored settings.
constexpr int kCustomChime = 3;

// Forms object names in array style: "Frame1" and 2 give "Frame1(2)".
QString indexed(const char* name, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// Returns the pointer with its concrete type, so a widget can be created, named and assigned in
// one expression.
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
    // The left margin of 40 keeps the frame's controls clear of the 32-pixel picture above them.
    body->setContentsMargins(40, 0, 0, 0);
    layout->addLayout(body);
    // The frame is created without a parent; adding it to the panel's layout gives it one, which
    // then owns the frame and its contents.
    panel->addWidget(frame);
    return body;
}

// A time of day as users type it: "22:30", "22.30", "10:30pm", "10 PM", "7:05 a.m.", with seconds
// or without; an hour alone only with its AM or PM.
std::optional<QTime> typedTimeOfDay(const QString& text)
{
    // Groups 1 to 3 are hour, minutes and seconds, and group 4 is the a or p of the marker. The
    // pattern and the hour rules are the same as in settingTimeOfDay, so a given text yields the
    // same result in both.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,2})(?:[:.](\d{1,2})(?:[:.](\d{1,2}))?)?\s*(?:([ap])\.?\s*m\.?)?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(4).isEmpty()))
        return std::nullopt;
    int hour = m.captured(1).toInt();
    const QString marker = m.captured(4).toLower();
    if (!marker.isEmpty()) {
        // With a marker the hour must be one of a 12-hour clock: "13 PM" and "0 AM" are refused.
        // Without a marker the hour goes on to QTime as typed.
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // "12:15 am" gives 12 % 12 + 0 = 0, so 00:15; "12:15 pm" gives 0 + 12, so 12:15.
        hour = hour % 12 + (marker == QLatin1String("p") ? 12 : 0);
    }
    const QTime time(hour, m.captured(2).toInt(), m.captured(3).toInt());
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

// A negative index means a list that stands alone and gets the plain name: -1 gives "Combo3",
// while index 0 gives "Combo1(0)".
QComboBox* makeList(const char* name, int index, const QStringList& entries)
{
    auto* combo = new QComboBox;
    combo->setObjectName(index < 0 ? QLatin1String(name) : indexed(name, index));
    combo->addItems(entries);
    return combo;
}

} // namespace

frmProperties::frmProperties(const PropertiesContext& context, QWidget* parent)
    : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("frmProperties"));
    setWindowTitle(QStringLiteral("Tellora Properties"));
    // CustomizeWindowHint switches off the platform's default decorations, so just the title and
    // close button named here are requested.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    m_tabStrip = named(new QTabWidget(this), QStringLiteral("TabStrip1"));
    const std::array<QString, 4> captions{QStringLiteral("General"), QStringLiteral("Advanced"),
                                          QStringLiteral("Appearance"), QStringLiteral("Alarms")};
    // The builders run here and fill the control members that the rest of the constructor uses,
    // such as the lists given spoken names below. The panels have no parent until addTab takes
    // them; the fourth is an empty widget that receives the alarms panel afterwards.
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
        // Push buttons in a dialog are auto-default, so whichever had the focus would take over
        // the Enter key. With that off, OK stays the default button.
        button->setAutoDefault(false);
        button->setMinimumWidth(80);
        // The position is captured by value and tells Command1_Click which button it was: 0 OK, 1
        // Cancel, 2 Apply.
        connect(button, &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        buttons->addWidget(button);
        m_command1[std::size_t(i)] = button;
    }
    m_command1[0]->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabStrip, 1);
    layout->addLayout(buttons);

    // A fixed dialog border: about 400 by 410 pixels, more when the fonts need it.
    const QSize hint = sizeHint();
    // Takes the larger value in each direction: a hint of 380 by 450 gives 400 by 450. The size is
    // settled before centerForm runs, so centring can rely on it.
    setFixedSize(std::max(hint.width(), 400), std::max(hint.height(), 410));

    // Lists with no label of their own on screen, named once they sit in their frames.
    setSpokenName(m_combo2, QStringLiteral("Chime sound"));
    setSpokenName(m_combo4, QStringLiteral("Hour format"));
    setSpokenName(m_combo1[0], QStringLiteral("Date format"));
    setSpokenName(m_combo1[1], QStringLiteral("Time format"));

    // Form_Load
    if (m_context.centerForm)
        m_context.centerForm(this);
    // The filter sits on the application because the form must notice other windows being
    // activated, which its own event() does not see. Qt drops the filter when the dialog is
    // destroyed.
    qApp->installEventFilter(this);
}

frmProperties::~frmProperties() = default;

QWidget* frmProperties::buildGeneral()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);

    QVBoxLayout* interval = addFrame(layout, 2, QStringLiteral("Tellora Interval"), Art::FramePicture::Interval,
                                     QStringLiteral("You can customize the interval at which Tellora says the time."),
                                     true);
    auto* sentence = new QHBoxLayout;
    auto* every = named(new QLabel(QStringLiteral("Announce the time &every ")), QStringLiteral("Label2(0)"));
    m_combo3 = makeList("Combo3", -1, {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"),
                                        QStringLiteral("30"), QStringLiteral("60")});
    // The label's mnemonic needs a buddy: Alt+E moves the focus to the list.
    every->setBuddy(m_combo3);
    m_combo3->setAccessibleName(QStringLiteral("Announce the time every (minutes)"));
    sentence->addWidget(every);
    sentence->addWidget(m_combo3);
    sentence->addWidget(named(new QLabel(QStringLiteral("minutes")), QStringLiteral("Label2(1)")));
    sentence->addStretch();
    interval->addLayout(sentence);

    QVBoxLayout* snooze = addFrame(layout, 4, QStringLiteral("Snooze"), Art::FramePicture::Snooze,
                                   QStringLiteral("You can set a time period in which Tellora stays silent."));
    auto* grid = new QGridLayout;
    m_option3[0] = named(new QRadioButton(QStringLiteral("Always &say the time")), indexed("Option3", 0));
    m_option3[1] = named(new QRadioButton(QStringLiteral("Make no announcement &between:")), indexed("Option3", 1));
    m_text1[0] = named(new QLineEdit, indexed("Text1", 0));
    m_text1[1] = named(new QLineEdit, indexed("Text1", 1));
    auto* andLabel = named(new QLabel(QStringLiteral("a&nd:")), QStringLiteral("Label2(2)"));
    andLabel->setBuddy(m_text1[1]);
    m_text1[0]->setAccessibleName(QStringLiteral("Silent from"));
    m_text1[1]->setAccessibleName(QStringLiteral("Silent until"));
    for (QLineEdit* box : m_text1) {
        box->setFixedWidth(90);
        // Disabled to match the first option, which is checked below before its signal is
        // connected, so Option3_Click does not run for it.
        box->setEnabled(false);
    }
    grid->addWidget(m_option3[0], 0, 0, 1, 2);
    grid->addWidget(m_option3[1], 1, 0);
    grid->addWidget(m_text1[0], 1, 1);
    grid->addWidget(andLabel, 2, 0, Qt::AlignRight);
    grid->addWidget(m_text1[1], 2, 1);
    grid->setColumnStretch(2, 1);
    // Adding the grid gives both radio buttons the frame as parent. Radio buttons exclude each
    // other by parent, so this pair stays independent of those in other frames.
    snooze->addLayout(grid);
    m_option3[0]->setChecked(true);
    for (int i = 0; i < 2; ++i)
        connect(m_option3[std::size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            // A change of choice makes both buttons emit toggled, one off and one on. Reacting to
            // the one turned on gives a single handler call per change.
            if (on)
                Option3_Click(i);
        });

    // Not one of the Options keys: the choice is the autostart entry itself.
    m_autostart = named(new QCheckBox(QStringLiteral("Start Tellora when I &log in")), QStringLiteral("Autostart"));
    layout->addWidget(m_autostart);

    layout->addStretch();
    return panel;
}

QWidget* frmProperties::buildAdvanced()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);

    QVBoxLayout* voice = addFrame(layout, 6, QStringLiteral("Voice"), Art::FramePicture::Voice,
                                  QStringLiteral("You can choose the Tellora voice."));
    auto* voices = new QHBoxLayout;
    m_option2[0] = named(new QRadioButton(QStringLiteral("&Female Voice")), indexed("Option2", 0));
    m_option2[1] = named(new QRadioButton(QStringLiteral("&Male Voice")), indexed("Option2", 1));
    voices->addWidget(m_option2[0]);
    voices->addSpacing(24);
    voices->addWidget(m_option2[1]);
    voices->addStretch();
    voice->addLayout(voices);
    // Checked before the signals are connected, so the state Option2_Click would set for this
    // voice, a disabled 12-hour list, is built by hand below.
    m_option2[0]->setChecked(true);

    QVBoxLayout* speaking = addFrame(layout, 3, QStringLiteral("Speaking Options"), Art::FramePicture::Speaking,
                                     QStringLiteral("You can choose what Tellora says."));
    auto* grid = new QGridLayout;
    m_check1[0] = named(new QCheckBox(QStringLiteral("&Chime")), indexed("Check1", 0));
    m_check1[1] = named(new QCheckBox(QStringLiteral("\"T&he Time Is...\"")), indexed("Check1", 1));
    m_check1[2] = named(new QCheckBox(QStringLiteral("T&ime")), indexed("Check1", 2));
    m_check1[3] = named(new QCheckBox(kAmPmCaption), indexed("Check1", 3));
    m_combo2 = makeList("Combo2", -1, {QStringLiteral("Westminster"), QStringLiteral("Tick-Tock"),
                                        QStringLiteral("Ting"), QStringLiteral("Custom...")});
    m_combo4 = makeList("Combo4", -1, {});
    // The mode travels as item data, so SaveProperties gets 12 or 24 from the entry itself and
    // does not depend on its position or caption.
    m_combo4->addItem(QStringLiteral("12-hour format"), 12);
    m_combo4->addItem(QStringLiteral("24-hour format"), 24);
    m_check1[0]->setChecked(true);
    m_combo2->setCurrentIndex(2);
    // The time itself is always said.
    m_check1[2]->setChecked(true);
    m_check1[2]->setEnabled(false);
    m_combo4->setEnabled(false);
    for (int row = 0; row < 4; ++row)
        grid->addWidget(m_check1[std::size_t(row)], row, 0);
    grid->addWidget(m_combo2, 0, 1);
    grid->addWidget(m_combo4, 2, 1);
    grid->setColumnMinimumWidth(0, 130);
    grid->setColumnStretch(2, 1);
    speaking->addLayout(grid);

    for (int i = 0; i < 2; ++i)
        connect(m_option2[std::size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option2_Click(i);
        });
    // Connected after the initial states are set, so building the panel triggers no handler.
    for (int i = 0; i < 4; ++i)
        connect(m_check1[std::size_t(i)], &QCheckBox::toggled, this, [this, i] { Check1_Click(i); });
    // This signal also fires when code changes the index, which keeps the caption of the AM/PM box
    // right during loading and after a voice change.
    connect(m_combo4, &QComboBox::currentIndexChanged, this, &frmProperties::Combo4_Click);
    // Only a selection by the user (mouse or keyboard) can open the browse.
    connect(m_combo2, &QComboBox::activated, this, &frmProperties::Combo2_Click);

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
    m_iconButtons = new QButtonGroup(this);
    // In an exclusive group a click cannot release the pressed button, so having none pressed is
    // possible only until one is chosen.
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
        // Icon numbers start at 1 and array slots at 0: icon 1 is in slot 0. GetProperties and
        // SaveProperties use the same shift.
        m_buttons[std::size_t(n - 1)] = button;
    }
    icons->addWidget(toolbar);

    QVBoxLayout* tip = addFrame(layout, 1, QStringLiteral("Tool Tip"), Art::FramePicture::ToolTip,
                                QStringLiteral("You can change the tool tip that is displayed when you move the "
                                               "mouse over the Tellora icon on the taskbar."),
                                true);
    auto* grid = new QGridLayout;
    const std::array<QString, 4> captions{QStringLiteral("&Date"), QStringLiteral("&Time"),
                                          QStringLiteral("Ne&xt Alarm"), QStringLiteral("D&on't Show a Tool Tip")};
    for (int i = 0; i < 4; ++i) {
        m_option1[std::size_t(i)] = named(new QRadioButton(captions[std::size_t(i)]), indexed("Option1", i));
        // The date and time options take one column and leave the next to their format lists; the
        // other two have no list and span both.
        grid->addWidget(m_option1[std::size_t(i)], i, 0, 1, i < 2 ? 1 : 2);
        connect(m_option1[std::size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option1_Click(i);
        });
    }
    m_combo1[0] = makeList("Combo1", 0, {QStringLiteral("Long Date"), QStringLiteral("Medium Date"),
                                         QStringLiteral("Short Date")});
    m_combo1[1] = makeList("Combo1", 1, {QStringLiteral("12-Hour Format"), QStringLiteral("24-Hour Format")});
    for (int i = 0; i < 2; ++i) {
        // No option is checked while building. When GetProperties checks one, toggled leads to
        // Option1_Click, which enables the matching list.
        m_combo1[std::size_t(i)]->setEnabled(false);
        grid->addWidget(m_combo1[std::size_t(i)], i, 1);
    }
    grid->setColumnMinimumWidth(0, 90);
    grid->setColumnStretch(2, 1);
    tip->addLayout(grid);

    layout->addStretch();
    return panel;
}

// Decides on activation whether the controls are loaded again. An activation during or just after
// the browse is passed over; otherwise a pending reload runs once. The event still goes on to
// QDialog in each case.
bool frmProperties::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        if (m_browsing) {
            // the browse dialog handing activation back while it closes
        } else if (m_skipNextActivation) {
            // Uses up the one activation caused by the browse closing. Loading at that point would
            // replace m_pendingChimeFile with the stored name and lose the file just picked.
            m_skipNextActivation = false;
        } else if (!m_loading && m_reloadOnActivation) {
            // Cleared before loading because GetProperties processes events, and a window
            // activated meanwhile must be able to request a new reload.
            m_reloadOnActivation = false;
            GetProperties();
        }
    } else if (event->type() == QEvent::WindowDeactivate && m_browsing) {
        // The activation that follows the browse can arrive after m_browsing is false again, so
        // the need to skip it is remembered separately.
        m_skipNextActivation = true;
    }
    return QDialog::event(event);
}

// Notes that another window of the program became active, so that the form reloads when the user
// comes back to it. Unsaved changes in the controls are then replaced by the stored settings. It
// only observes: the event is handed on to QDialog.
bool frmProperties::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && watched != this && !m_browsing) {
        // Menus, list pop-ups, tooltips and the tray icon's own window are not windows to return from.
        const auto* widget = qobject_cast<QWidget*>(watched);
        // The filter also sees objects that are not widgets, for which the cast gives null. Child
        // widgets receive WindowActivate along with their window, hence the isWindow test.
        if (widget && widget->isWindow() && widget->windowType() != Qt::Popup
            && widget->windowType() != Qt::ToolTip && !widget->inherits("QSystemTrayIconSys"))
            m_reloadOnActivation = true;
    }
    return QDialog::eventFilter(watched, event);
}

// Loads the controls from the store, apart from the hour mode and the autostart choice. Checking a
// button or changing an index runs the connected handlers, so enabled states and captions follow
// without being set here.
void frmProperties::GetProperties()
{
    const SettingsStore& store = m_context.store;
    // While this is set, event() starts no second load and Combo2_Click opens no browse, even when
    // events are processed midway. A reload requested meanwhile stays pending.
    m_loading = true;

    const int interval = readNumber(store, Key::Interval, Default::Interval);
    // A stored index off the list, such as 7 or -1, selects entry 2, which is "15".
    m_combo3->setCurrentIndex(interval >= 0 && interval < m_combo3->count() ? interval : 2);

    const bool snooze = readBoolean(store, Key::Snooze, false);
    // toggled fires on an actual change only: loading False into the freshly built panel keeps the
    // boxes disabled as they were created.
    m_option3[snooze ? 1 : 0]->setChecked(true);
    // The stored text is shown unparsed; it takes its uniform form when SaveProperties rewrites
    // the box.
    m_text1[0]->setText(store.ReadSetting(Key::SnoozeStart, Default::SnoozeStart));
    m_text1[1]->setText(store.ReadSetting(Key::SnoozeStop, Default::SnoozeStop));

    const bool female = readBoolean(store, Key::FemaleVoice, true);
    // Turning on the female voice runs Option2_Click, which sets the hour list to 12-hour. The
    // hour mode is therefore loaded after this line; set earlier, it could be overwritten.
    m_option2[female ? 0 : 1]->setChecked(true);

    m_check1[0]->setChecked(readEqualsOne(store, Key::Chime, true));
    const int chimeType = readNumber(store, Key::ChimeType, Default::ChimeType);
    // An index off the list selects entry 2, "Ting", the same number as the setting's default.
    m_combo2->setCurrentIndex(chimeType >= 0 && chimeType < m_combo2->count() ? chimeType : 2);
    // A reload also resets the pending file, so one picked in the browse but not yet saved is
    // dropped.
    m_pendingChimeFile = store.ReadSetting(Key::CustomChimeFile, QString());

    m_check1[1]->setChecked(readEqualsOne(store, Key::TheTimeIs, true));
    m_check1[3]->setChecked(readEqualsOne(store, Key::AmPmHours, true));

    // The hour mode in force, not the stored one.
    m_combo4->setCurrentIndex(m_context.options.HourMode == 12 ? 0 : 1);

    const QString toolTip = store.ReadSetting(Key::ToolTip, Default::ToolTip);
    const int option = toolTip == QLatin1String("Time")    ? 1
                       : toolTip == QLatin1String("Alarm") ? 2
                       : toolTip == QLatin1String("None")  ? 3
                                                           : 0;
    m_option1[std::size_t(option)]->setChecked(true);
    const int format = readNumber(store, Key::ToolTipType, 0);
    // Both lists receive the same number, each within its own length: 2 selects "Short Date" in
    // the date list but is off the two-entry time list, which falls to entry 0.
    for (QComboBox* list : m_combo1)
        list->setCurrentIndex(format >= 0 && format < list->count() ? format : 0);

    // A due clock tick may run here, in the middle of loading.
    QCoreApplication::processEvents();

    const int icon = readNumber(store, Key::Icon, Default::Icon);
    if (icon >= 1 && icon <= int(m_buttons.size()))
        m_buttons[std::size_t(icon - 1)]->setChecked(true);

    m_alarmsPanel->refresh();
    // Read afresh from the desktop entry on each load, so a change made by another tool shows up
    // here.
    m_autostart->setChecked(autostartEnabled());
    // Cleared last, so the event processing above still falls under the guard.
    m_loading = false;
}

// Puts the choices in force and stores them in the same pass. A failed write does not stop it: the
// remaining steps still run and the failure is reported once at the end. The order matters where a
// later step uses an earlier result, as with the box texts of step 6 that step 7 stores.
void frmProperties::SaveProperties()
{
    SettingsStore& store = m_context.store;
    OptionState& options = m_context.options;
    TrayIcon& tray = m_context.trayIcon;
    bool written = true;
    // The store call comes first in the expression, so it is made even after an earlier key
    // failed, and written keeps the failure.
    const auto write = [&](const QString& key, const QString& text) { written = store.WriteSetting(key, text) && written; };
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };

    // 1. Alarms may have changed on the Alarms tab.
    if (m_context.findNextAlarm) {
        // A database error is reported and the saving goes on, since the settings do not depend on
        // the alarm lookup.
        if (const DbStatus status = m_context.findNextAlarm(); !status)
            QTextStream(stderr) << "tellora: " << status.message() << '\n';
    }

    // 2, 3. The chosen icon, unless none is pressed; the muted picture while muted.
    int iconNumber = kIconCount + 1;
    // With no button pressed the number stays 11, one past the set, and the main icon is left
    // alone. Step 13 stores that number, which LoadOptions reads as 0.
    for (int n = 1; n <= kIconCount; ++n) {
        if (m_buttons[std::size_t(n - 1)]->isChecked()) {
            iconNumber = n;
            m_context.setMainIcon(Art::iconSetIcon(n));
            tray.SetTrayIconImage(m_context.mainIcon());
            break;
        }
    }
    // Follows the loop so that the muted picture is the last one set; the newly chosen main icon
    // has already been recorded.
    if (options.Muted)
        tray.SetTrayIconImage(m_context.mutedIcon());

    // 4. Tooltip.
    if (m_option1[0]->isChecked()) {
        options.ToolTipMode = ToolTipMode::Date;
        options.ToolTipFormat = static_cast<std::int16_t>(m_combo1[0]->currentIndex());
    } else if (m_option1[1]->isChecked()) {
        options.ToolTipMode = ToolTipMode::Time;
        options.ToolTipFormat = static_cast<std::int16_t>(m_combo1[1]->currentIndex());
    } else if (m_option1[2]->isChecked()) {
        // The alarm and none modes leave ToolTipFormat at its previous value.
        options.ToolTipMode = ToolTipMode::Alarm;
    } else {
        options.ToolTipMode = ToolTipMode::None;
    }
    if (m_context.showToolTip)
        m_context.showToolTip(options.ToolTipMode, options.ToolTipFormat);

    // 5. Interval.
    write(Key::Interval, QString::number(m_combo3->currentIndex()));
    // The minutes come from the entry's text while the index is what gets stored: entry 1 gives
    // "10" and so 10 minutes. The entries must stay plain numbers and match the table in
    // intervalMinutesForIndex, or the interval would differ after a restart.
    options.IntervalMinutes = static_cast<std::int16_t>(m_combo3->currentText().toInt());

    // 6. A box that does not hold a time of day gets its default; both are rewritten in one form.
    const std::array<QString, 2> defaults{Default::SnoozeStart, Default::SnoozeStop};
    for (std::size_t i = 0; i < 2; ++i) {
        // An unreadable box takes the default of its own position: "abc" in the first box becomes
        // midnight, in the second 6 in the morning. The inner value_or gives midnight should the
        // default itself not parse.
        const QTime time = typedTimeOfDay(m_text1[i]->text())
                               .value_or(parseTimeOfDay(defaults[i]).value_or(QTime(0, 0)));
        m_text1[i]->setText(formatNamed(time, NamedFormat::MediumTime));
    }

    // 7. Quiet period; the times are kept whichever option is chosen.
    const bool quiet = m_option3[1]->isChecked();
    write(Key::Snooze, quiet ? QStringLiteral("True") : QStringLiteral("False"));
    write(Key::SnoozeStart, m_text1[0]->text());
    write(Key::SnoozeStop, m_text1[1]->text());
    options.QuietPeriodOn = quiet;

    // 8. Voice.
    const bool female = m_option2[0]->isChecked();
    write(Key::FemaleVoice, female ? QStringLiteral("True") : QStringLiteral("False"));
    options.FemaleVoice = female;

    // 9. Chime.
    const int chimeType = m_combo2->currentIndex();
    write(Key::Chime, flag(m_check1[0]->isChecked()));
    write(Key::ChimeType, QString::number(chimeType));
    // Stores the picked file here at the latest: until this write the choice from the browse
    // exists in m_pendingChimeFile alone.
    if (chimeType == kCustomChime)
        write(Key::CustomChimeFile, m_pendingChimeFile);
    options.ChimeOn = m_check1[0]->isChecked();
    options.ChimeType = static_cast<std::int16_t>(chimeType);

    // 10-12. What is said.
    write(Key::TheTimeIs, flag(m_check1[1]->isChecked()));
    options.TheTimeIsOn = m_check1[1]->isChecked();
    write(Key::AmPmHours, flag(m_check1[3]->isChecked()));
    options.AmPmHoursOn = m_check1[3]->isChecked();
    const int hourMode = m_combo4->currentData().toInt();
    write(Key::HourMode, QString::number(hourMode));
    options.HourMode = static_cast<std::int16_t>(hourMode);

    // 13. Icon.
    write(Key::Icon, QString::number(iconNumber));

    // 14. Tooltip mode and format.
    if (m_option1[0]->isChecked()) {
        // The words written in these branches must match exactly, including case, what
        // GetProperties and toolTipModeForText compare with; other text is read back as the date.
        write(Key::ToolTip, QStringLiteral("Date"));
        write(Key::ToolTipType, QString::number(m_combo1[0]->currentIndex()));
    } else if (m_option1[1]->isChecked()) {
        write(Key::ToolTip, QStringLiteral("Time"));
        write(Key::ToolTipType, QString::number(m_combo1[1]->currentIndex()));
    } else if (m_option1[2]->isChecked()) {
        write(Key::ToolTip, QStringLiteral("Alarm"));
    } else {
        write(Key::ToolTip, QStringLiteral("None"));
    }

    // 15.
    tray.ModifyTrayIcon();

    // The entry is touched only when the choice differs from its present state. Otherwise each
    // Apply would write or remove a file, replacing an entry the user had edited by hand.
    if (m_autostart->isChecked() != autostartEnabled()) {
        QString error;
        // This failure has its own message and does not count in written, which covers the
        // settings store alone.
        if (!setAutostart(m_autostart->isChecked(), &error))
            QTextStream(stderr) << "tellora: " << error << '\n';
    }

    // The settings are in force for this run either way; say so when they could not be kept.
    if (!written)
        QTextStream(stderr) << "tellora: the settings could not be written to " << store.filePath() << '\n';
}

void frmProperties::Option3_Click(int index)
{
    // The time boxes are usable with option 1, the silent period, and are disabled with option 0.
    // Their text is kept either way and is still saved.
    for (QLineEdit* box : m_text1)
        box->setEnabled(index == 1);
}

void frmProperties::Option2_Click(int index)
{
    if (index == 0) {
        // The female voice goes with the 12-hour format. If the list was on 24-hour, this change
        // also runs Combo4_Click, which puts the AM/PM caption back. Choosing the male voice
        // unlocks the list but leaves its selection alone.
        m_combo4->setCurrentIndex(0);
        m_combo4->setEnabled(false);
    } else {
        m_combo4->setEnabled(true);
    }
}

void frmProperties::Check1_Click(int index)
{
    // The chime box alone has a dependent control; the signals of the other boxes end here without
    // effect.
    if (index == 0)
        m_combo2->setEnabled(m_check1[0]->isChecked());
}

void frmProperties::Combo4_Click()
{
    // One check box serves both hour modes. Its caption changes, but its state and the key it is
    // stored under stay the same.
    m_check1[3]->setText(m_combo4->currentIndex() == 1 ? kHoursMinutesCaption : kAmPmCaption);
}

// Opens the file browse when the user picks "Custom...". The activated signal also comes when the
// entry already selected is picked again, so another file can be chosen without leaving the custom
// chime first.
void frmProperties::Combo2_Click()
{
    if (m_loading || m_combo2->currentIndex() != kCustomChime)
        return;
    // Only while the keyboard focus is in one of this form's drop-down lists (or its open list).
    bool inList = false;
    // The focus may be on a widget inside the list, such as its open pop-up, so the search climbs
    // the parents until it meets a combo box. That box must then lie within this form.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<QComboBox*>(w)) {
            inList = isAncestorOf(w);
            break;
        }
    }
    if (!inList)
        return;

    // The browse starts from the stored file, not from a pending one that has not been saved yet.
    const QString stored = m_context.store.ReadSetting(Key::CustomChimeFile, QString());
    // Set around the call because events still arrive while the file dialog is open: activations
    // in that time must neither request nor start a reload.
    m_browsing = true;
    const QString chosen = m_context.files.getOpenFileName(this, kBrowseTitle, stored, kBrowseFilter);
    m_browsing = false;
    // Activation already handed back during the browse needs no skipping later.
    if (isActiveWindow())
        m_skipNextActivation = false;
    // An empty result, as after cancelling, keeps the earlier pending file. The list stays on
    // "Custom..." in that case.
    if (!chosen.isEmpty())
        m_pendingChimeFile = chosen;
}

void frmProperties::Option1_Click(int index)
{
    // Both lists are disabled first and then one is enabled again, so options 2 and 3, which have
    // no format, need no branch.
    m_combo1[0]->setEnabled(false);
    m_combo1[1]->setEnabled(false);
    if (index == 0)
        m_combo1[0]->setEnabled(true);
    else if (index == 1)
        m_combo1[1]->setEnabled(true);
}

void frmProperties::Command1_Click(int index)
{
    switch (index) {
    case 0:
        // Saving comes before accept, so the settings are in force by the time the dialog reports
        // OK. SaveProperties returns nothing, so the window closes even if writing failed.
        SaveProperties();
        accept();
        break;
    case 1:
        // Closes without saving, but does not take back what an earlier Apply has already stored.
        reject();
        break;
    default:
        // Apply, index 2, arrives here: it saves and leaves the window open.
        SaveProperties();
        break;
    }
}
