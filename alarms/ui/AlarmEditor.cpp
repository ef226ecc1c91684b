/*
 * Lets the user add or change alarms in a dialog over a table model with its own connection. A
 * QDataWidgetMapper ties one row at a time to four line edits and four hidden labels, the labels
 * carrying the schedule as text; a delegate converts between texts and stored forms. The
 * constructor builds the controls and then binds them, but the row is picked only at the first
 * show or activation. Edits gather in the model while the user moves between alarms. OK writes
 * them together, reschedules and reports the saved ID; Cancel reverts them.
 */
#include "AlarmEditor.h"

#include "alarms/core/AlarmDatabase.h"
#include "alarms/core/AlarmScheduler.h"
#include "alarms/ui/NavigationBar.h"
#include "alarms/ui/ScheduleDialog.h"
#include "art/Art.h"
#include "platform/Clock.h"
#include "platform/FileDialogs.h"
#include "platform/Logging.h"
#include "platform/MessageBoxes.h"
#include "platform/NamedFormats.h"
#include "ui/FocusReturn.h"
#include "ui/Twips.h"
#include "ui/UnspokenFields.h"

#include <QCheckBox>
#include <QDataWidgetMapper>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStyledItemDelegate>

namespace {

const QString kBrowseTitle = QStringLiteral("Tellora Browse");
const QString kSoundFilter = QStringLiteral("Sounds (*.wav *.WAV);;All Files (*)");
// Programs on Linux rarely carry an extension: they are reached through "All Files".
const QString kProgramFilter =
    QStringLiteral("Program Files (*.EXE *.exe *.LNK *.lnk *.PIF *.pif *.desktop);;All Files (*)");
// The day list a new alarm starts with: seven ones, each followed by a comma, the last one
// included.
const QString kNewDayList = QStringLiteral("1,1,1,1,1,1,1,");
const QString kDeletedQuestion =
    QStringLiteral("This alarm has been deleted by another program, so your changes cannot be saved to it.\n\n"
                   "Do you want to save them as a new alarm?");

void logFailure(const QString& message)
{
    // The message goes in as an argument, so a percent sign in a file name is not taken for a
    // format.
    qCWarning(lcAlarms, "%s", qUtf8Printable(message));
}

// Between the stored forms of the row and the texts of the bound controls, the schedule's fields
// converted as the schedule converts them. A control whose text is still the one it was given
// leaves its field untouched.
class BoundFieldDelegate final : public QStyledItemDelegate
{
public:
    BoundFieldDelegate(int frequencyColumn, int dateColumn, int timeColumn, int otherColumn, QObject* parent)
        : QStyledItemDelegate(parent), m_frequency(frequencyColumn), m_date(dateColumn), m_time(timeColumn),
          m_other(otherColumn)
    {
    }

    // Esc is the dialog's Cancel; a delegate would take it from the bound box to revert that box alone.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // A key press is preceded by a ShortcutOverride, and the base filter acts on Esc in either
        // event, so both have to be let through.
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return false;
        return QStyledItemDelegate::eventFilter(object, event);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Labels need a branch of their own: the base class fills a widget through its user
        // property, and QLabel has none.
        if (auto* label = qobject_cast<QLabel*>(editor))
            label->setText(textForm(index));
        else if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(textForm(index));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QString text;
        QString shown = textForm(index);
        if (auto* label = qobject_cast<QLabel*>(editor)) {
            text = label->text();
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // With the description's limit of 35, a stored text of 50 characters shows its first
            // 35; compared with all 50, it would pass for an edit.
            text = line->text();
            // A longer stored text was cut to the box's limit when shown; untouched, it stays whole.
            shown = shown.left(line->maxLength());
        } else {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        // Writing an unchanged text could replace the stored value with one of another type and
        // mark the row as changed, which deletedRows() relies on.
        if (text == shown)
            return;
        if (const std::optional<QVariant> value = storedForm(index.column(), text))
            model->setData(index, *value, Qt::EditRole);
    }

private:
    std::optional<ScheduleField> scheduleField(int column) const
    {
        if (column == m_frequency)
            return ScheduleField::Frequency;
        if (column == m_time)
            return ScheduleField::Time;
        if (column == m_date)
            return ScheduleField::Date;
        if (column == m_other)
            return ScheduleField::Other;
        return std::nullopt;
    }

    QString textForm(const QModelIndex& index) const
    {
        const QVariant value = index.data(Qt::EditRole);
        if (const std::optional<ScheduleField> field = scheduleField(index.column()))
            return scheduleFieldText(*field, value);
        // Null shows as the empty text. As setModelData() compares with this same form, a null
        // field nobody touches stays null.
        return value.isNull() ? QString() : value.toString();
    }

    // The value written for a changed text; nothing for a text the field cannot hold.
    std::optional<QVariant> storedForm(int column, const QString& text) const
    {
        if (const std::optional<ScheduleField> field = scheduleField(column))
            return scheduleFieldValue(*field, text);
        return QVariant(text);
    }

    // Column positions in the model, looked up by name in bind(). A column that matches none of
    // them is handled as plain text.
    int m_frequency;
    int m_date;
    int m_time;
    int m_other;
};

const std::array<QString, 3> kCheckCaptions{QStringLiteral("&Message:"), QStringLiteral("&Sound:"),
                                            QStringLiteral("&Program:")};
const std::array<QString, 3> kButtonCaptions{QStringLiteral("OK"), QStringLiteral("Cancel"),
                                             QStringLiteral("&When To Run...")};
// From the check boxes' left edge to just before the text boxes.
constexpr int kCheckWidth = 1245 - 120 - 45;

TwipsScale layoutScale(const QFont& font)
{
    // One scale serves the whole form, so each caption with a fixed width is offered to it before
    // buildControls() places anything.
    TwipsScale t(font);
    for (const QString& caption : kCheckCaptions)
        t.fit<QCheckBox>(caption, kCheckWidth);
    for (const QString& caption : kButtonCaptions)
        t.fitCaption(caption, 1620);
    // The label starts at 270 and its box at 1350; less a gap of 45, that leaves 1035 twips.
    t.fit<QLabel>(QStringLiteral("&Description:"), 1350 - 270 - 45);
    return t;
}

// The middle of the primary screen's work area.
void centerOnWorkArea(QWidget* form)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = form->frameGeometry().size();
    // The work area need not start at 0, as a panel may take the top. With an area from y 40, 1000
    // high, a form 300 high goes to 40 + 350 = 390.
    form->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

} // namespace

frmCreateAlarm::frmCreateAlarm(const AlarmsPanelContext& context, EditorMode mode, const ListedAlarm& listed,
                               std::function<void(qint64)> saved,
                               QWidget* parent)
    : QDialog(parent), m_context(context), m_mode(mode), m_listed(listed), m_saved(std::move(saved))
{
    setObjectName(QStringLiteral("frmCreateAlarm"));
    returnFocusToOpeners();
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    // The controls must exist before bind() maps them, and the connection must exist before bind()
    // makes a model on it.
    buildControls();

    // Centred on the work area, with a connection of its own for the length of the editing.
    centerOnWorkArea(this);
    m_connection = std::make_unique<AlarmConnection>(m_context.database);
    // A failed open is logged and does not stop the dialog from coming up; selectAll() then skips
    // its own message.
    if (!m_connection->isOpen())
        logFailure(m_connection->error());
    bind();
}

// The mapper is a child of the dialog. Left to the QObject destructor it would outlive the model
// it points to, since members are destroyed before the base class deletes its children.
frmCreateAlarm::~frmCreateAlarm()
{
    // The view goes before its connection.
    delete m_mapper;
    m_model.reset();
    m_connection.reset();
}

void frmCreateAlarm::buildControls()
{
    const TwipsScale t = layoutScale(font());

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(Art::framePicture(Art::FramePicture::Editor));
    image->setAlignment(Qt::AlignCenter);
    t.place(image, 180, 180, 480, 480);

    auto* intro = new QLabel(QStringLiteral("You can schedule an alarm so that it gives you a message, plays a sound, "
                                            "or runs a program.  When you are finished click When To Run to "
                                            "schedule the program."),
                             this);
    intro->setObjectName(QStringLiteral("Label1"));
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    t.place(intro, 1050, 180, 4140, 645);
    // With a large font the wrapped text can need more than the planned 645 twips, so the label
    // may grow but does not shrink.
    intro->resize(intro->width(), std::max(intro->height(), intro->heightForWidth(intro->width())));

    m_textBoxes[0] = new QLineEdit(this);
    m_textBoxes[0]->setMaxLength(35);
    const int textHeight = std::max(t.px(315), m_textBoxes[0]->sizeHint().height());
    m_textBoxes[0]->setGeometry(t.px(1350), t.px(1110), t.px(4005), std::max(t.px(345), textHeight));
    auto* descriptionLabel = new QLabel(QStringLiteral("&Description:"), this);
    descriptionLabel->setObjectName(QStringLiteral("Label2(1)"));
    descriptionLabel->setBuddy(m_textBoxes[0]);
    const QSize labelHint = descriptionLabel->sizeHint();
    descriptionLabel->setGeometry(t.px(270), m_textBoxes[0]->geometry().center().y() - labelHint.height() / 2,
                                  labelHint.width(), labelHint.height());

    auto* frame = new QGroupBox(QStringLiteral("What To Do"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    t.place(frame, 135, 1620, 5220, 1755);
    const std::array<int, 3> rowTops{345, 780, 1215};
    // Row i holds check box i but text box i + 1, since box 0 is the description. The browse
    // buttons' names and browseFor() count by text box as well.
    for (int i = 0; i < 3; ++i) {
        auto* box = new QLineEdit(frame);
        const int top = rowTops[std::size_t(i)];
        // Without a browse button the message box runs on to 1245 + 3765 = 5010, the right edge of
        // the buttons below it (4575 + 435). The shorter boxes end at 4515, 60 before their
        // button.
        box->setGeometry(t.px(1245), t.px(top), t.px(i == 0 ? 3765 : 3270), textHeight);
        m_textBoxes[std::size_t(i + 1)] = box;
        const int centre = box->geometry().center().y();

        auto* check = new QCheckBox(kCheckCaptions[std::size_t(i)], frame);
        check->setObjectName(QStringLiteral("Check1(%1)").arg(i));
        // The caption stands left of the box.
        check->setLayoutDirection(Qt::RightToLeft);
        const int checkHeight = check->sizeHint().height();
        check->setGeometry(t.px(120), centre - checkHeight / 2, t.px(kCheckWidth), checkHeight);
        m_actionChecks[std::size_t(i)] = check;

        if (i > 0) {
            auto* browse = new QPushButton(QStringLiteral("..."), frame);
            browse->setObjectName(QStringLiteral("Command2(%1)").arg(i + 1));
            // Push buttons in a dialog are auto-default unless told otherwise, and Enter could
            // then press this one instead of OK.
            browse->setAutoDefault(false);
            const int height = std::max(t.px(345), textHeight);
            browse->setGeometry(t.px(4575), centre - height / 2, t.px(435), height);
            connect(browse, &QPushButton::clicked, this, [this, i, browse] {
                // The keyboard comes back to the button that opened the file dialog.
                browse->setFocus(Qt::OtherFocusReason);
                browseFor(i + 1);
            });
            browse->setAccessibleName(i == 1 ? QStringLiteral("Browse for a sound file")
                                             : QStringLiteral("Browse for a program or document"));
        }
    }
    m_textBoxes[1]->setMaxLength(250);
    // The frame's caption would name all three boxes alike.
    m_textBoxes[1]->setAccessibleName(QStringLiteral("Message text"));
    m_textBoxes[2]->setAccessibleName(QStringLiteral("Sound file"));
    m_textBoxes[3]->setAccessibleName(QStringLiteral("Program or document"));
    for (int i = 0; i < 4; ++i) {
        m_textBoxes[std::size_t(i)]->setObjectName(QStringLiteral("Text1(%1)").arg(i));
        connect(m_textBoxes[std::size_t(i)], &QLineEdit::textChanged, this, [this, i] { actionTextChanged(i); });
    }

    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(kButtonCaptions[std::size_t(i)], this);
        button->setObjectName(QStringLiteral("Command1(%1)").arg(i));
        t.place(button, 5580, 180 + 465 * i, 1620, 345);
        if (i == 0)
            button->setDefault(true);
        else
            button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i, button] {
            if (i == 2)
                button->setFocus(Qt::OtherFocusReason); // where the keyboard returns from the schedule dialog
            dialogButtonClicked(i);
        });
    }

    // Bound to the row's schedule fields, whose stored codes no one is to see or hear.
    auto* scheduleFields = new UnspokenFields(this);
    scheduleFields->setGeometry(rect());
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(scheduleFields);
        label->setObjectName(QStringLiteral("Label3(%1)").arg(i));
        t.place(label, 5580, 1680 + 240 * i, 1620, 195);
        // A hidden label still holds its text. These four are the working copy of the schedule
        // between the mapper and the schedule dialog.
        label->setVisible(false);
        m_scheduleLabels[std::size_t(i)] = label;
    }

    auto* bar = new NavigationBar(this);
    bar->setObjectName(QStringLiteral("dbsAlarms"));
    t.place(bar, 5580, 2745, 1680, 360);
    // Moving to another alarm keeps the pending changes of the one left: OK writes them all,
    // Cancel drops them all.
    connect(bar, &NavigationBar::moveRequested, this, [this](NavigationBar::Move move) {
        if (!m_model)
            return;
        // Moving the mapper reloads the controls from the model, so texts not submitted by then
        // would be lost.
        m_mapper->submit();
        const int row = NavigationBar::target(move, m_mapper->currentIndex(), m_model->rowCount());
        // A negative target means there is nowhere to go, and the current alarm stays.
        if (row >= 0)
            m_mapper->setCurrentIndex(row);
    });

    // Tab follows the layout: each check box before its box, each box before its browse button.
    QWidget* previous = m_textBoxes[0];
    for (int i = 0; i < 3; ++i) {
        QWidget* row[] = {m_actionChecks[std::size_t(i)], m_textBoxes[std::size_t(i + 1)],
                          findChild<QPushButton*>(QStringLiteral("Command2(%1)").arg(i + 1))};
        for (QWidget* next : row) {
            // There is no Command2(1), as the message row has nothing to browse for, so the lookup
            // gives null in that row.
            if (!next)
                continue;
            setTabOrder(previous, next);
            previous = next;
        }
    }

    // The frame is placed to end at 1620 + 1755 = 3375 twips; a frame that ends lower makes the
    // dialog taller.
    setFixedSize(t.px(7320), std::max(t.px(3540), frame->geometry().bottom() + t.px(180)));
}

void frmCreateAlarm::bind()
{
    m_model = AlarmDatabase::tableModel(*m_connection);
    selectAll();

    const auto column = [this](const char* name) { return m_model->fieldIndex(QLatin1String(name)); };
    m_mapper = new QDataWidgetMapper(this);
    // Texts reach the model only through submit(), which is called before moving to another alarm
    // and on OK.
    m_mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    // Setting the model clears the mapper's mappings, so this has to come before the addMapping()
    // calls.
    m_mapper->setModel(m_model.get());
    m_mapper->setItemDelegate(
        new BoundFieldDelegate(column("Frequency"), column("Date"), column("Time"), column("Other"), m_mapper));
    m_mapper->addMapping(m_textBoxes[0], column("Description"));
    m_mapper->addMapping(m_textBoxes[1], column("Message"));
    m_mapper->addMapping(m_textBoxes[2], column("Sound"));
    m_mapper->addMapping(m_textBoxes[3], column("Program"));
    // The labels' order, Frequency, Time, Date, Other, is that of ScheduleTexts.
    // prepareOnFirstShow() and dialogButtonClicked() address the labels by these positions.
    m_mapper->addMapping(m_scheduleLabels[0], column("Frequency"));
    m_mapper->addMapping(m_scheduleLabels[1], column("Time"));
    m_mapper->addMapping(m_scheduleLabels[2], column("Date"));
    m_mapper->addMapping(m_scheduleLabels[3], column("Other"));
}

// Qt loads SQLite rows in batches and rowCount() counts only those loaded. Fetching to the end is
// therefore also what lets rowOfId() search the whole table and makes the last row really the
// last.
void frmCreateAlarm::selectAll()
{
    if (!m_model->select() && m_connection->isOpen())
        logFailure(m_context.database.failureText(QStringLiteral("cannot be read: %1").arg(sqlErrorText(m_model->lastError()))));
    // Reading to the end closes the statement, so the view holds no lock while the editor is open.
    while (m_model->canFetchMore())
        m_model->fetchMore();
}

int frmCreateAlarm::rowOfId(qint64 id) const
{
    const int idColumn = m_model->fieldIndex(QStringLiteral("ID"));
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->index(row, idColumn).data().toLongLong() == id)
            return row;
    }
    // The mapper ignores a negative index, so passing this on leaves it where it was.
    return -1;
}

// Finds the rows with pending edits whose record is no longer in the file. It looks at the model's
// dirty flags, so the mapper must have submitted the current texts first.
QList<int> frmCreateAlarm::deletedRows() const
{
    QList<int> changedRows;
    QList<qint64> changedIds;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const qint64 id = idAt(row);
        bool changed = false;
        for (int column = 0; column < m_model->columnCount() && !changed; ++column)
            changed = m_model->isDirty(m_model->index(row, column));
        // A row without an ID is a new alarm, which has no record yet that could have been
        // deleted.
        if (id == 0 || !changed)
            continue;
        changedRows.append(row);
        changedIds.append(id);
    }
    // One call covers all changed rows. The two lists run in parallel: with rows 2 and 5 holding
    // IDs 11 and 40, a missing 40 gives row 5.
    const QList<qint64> missing = AlarmDatabase::missingIds(*m_connection, changedIds);
    QList<int> gone;
    for (qsizetype i = 0; i < changedRows.size(); ++i) {
        if (missing.contains(changedIds[i]))
            gone.append(changedRows[i]);
    }
    return gone;
}

// Turns edits of deleted alarms into inserts that the next submitAll() writes. The records are
// copied first, because reverting a row discards the very edits they are read from.
void frmCreateAlarm::saveAsNew(const QList<int>& rows)
{
    QList<QSqlRecord> records;
    for (int row : rows) {
        // Every field goes into the new row, not only the changed ones; the table gives the key.
        QSqlRecord record = m_model->record(row);
        for (int field = 0; field < record.count(); ++field)
            record.setGenerated(field, true);
        record.setValue(QStringLiteral("ID"), QVariant());
        // A field not marked as generated is left out of the INSERT, so the database assigns a
        // fresh key.
        record.setGenerated(QStringLiteral("ID"), false);
        records.append(record);
    }
    // Without the revert, submitAll() would still try to update records that no longer exist.
    for (int row : rows)
        m_model->revertRow(row);
    // Position -1 appends, which puts the copies after the rows already in the model.
    for (const QSqlRecord& record : records)
        m_model->insertRecord(-1, record);
}

// Gives 0 both for no row (the mapper's -1 included) and for a new row whose ID is still null, so
// callers can take 0 as "not stored yet".
qint64 frmCreateAlarm::idAt(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return 0;
    return m_model->index(row, m_model->fieldIndex(QStringLiteral("ID"))).data().toLongLong();
}

bool frmCreateAlarm::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // Either event may arrive first, and activation comes again each time the user returns to the
    // window. The mode set by prepareOnFirstShow() makes every later call do nothing.
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
        prepareOnFirstShow();
    return handled;
}

void frmCreateAlarm::prepareOnFirstShow()
{
    if (m_mode == EditorMode::Prepared || !m_model)
        return;
    if (m_mode == EditorMode::NewAlarm) {
        const int row = m_model->rowCount();
        m_model->insertRow(row);
        m_mapper->setCurrentIndex(row);
        // Read once, so that time and date belong to the same moment even around midnight.
        const QDateTime now = m_context.clock.now();
        // The defaults follow setCurrentIndex(), which loads the empty row into the controls and
        // would wipe them. Since they differ from the empty texts shown, the next submit() writes
        // them to the row.
        m_scheduleLabels[0]->setText(QStringLiteral("0"));
        m_scheduleLabels[1]->setText(formatNamed(now.time(), NamedFormat::MediumTime));
        m_scheduleLabels[2]->setText(formatNamed(now.date(), NamedFormat::ShortDate));
        m_scheduleLabels[3]->setText(kNewDayList);
        m_actionChecks[0]->setChecked(true);
    } else {
        // Both views hold the same alarms in the same order; the record key finds the list's
        // alarm even when the table has changed since the list was read.
        int row = -1;
        if (m_listed.id)
            row = rowOfId(*m_listed.id);
        // Without a match by ID, the position in the list serves, held to the last row: position 7
        // in a table of 5 rows gives 4. An empty table gives -1.
        if (row < 0)
            row = std::min(m_listed.row, m_model->rowCount() - 1);
        // Reached with rows present only when the list gave a negative position; the first alarm
        // is shown then.
        if (row < 0 && m_model->rowCount() > 0)
            row = 0;
        m_mapper->setCurrentIndex(row);
    }
    m_mode = EditorMode::Prepared;
}

void frmCreateAlarm::actionTextChanged(int index)
{
    // The check boxes are not bound to the row: they follow the texts, also when the mapper fills
    // the boxes for another alarm. A text of blanks alone counts as empty, and box 0 has no check
    // box.
    if (index >= 1 && index <= 3)
        m_actionChecks[std::size_t(index - 1)]->setChecked(!m_textBoxes[std::size_t(index)]->text().trimmed().isEmpty());
}

void frmCreateAlarm::browseFor(int index)
{
    // The index is the text box's number, 2 for the sound and 3 for the program. A cancelled
    // dialog returns an empty name and leaves the box alone; a chosen one also ticks the row's
    // check box through textChanged.
    const QString chosen = m_context.files.getOpenFileName(this, kBrowseTitle, QString(),
                                                           index == 2 ? kSoundFilter : kProgramFilter);
    if (!chosen.isEmpty())
        m_textBoxes[std::size_t(index)]->setText(chosen);
}

void frmCreateAlarm::dialogButtonClicked(int index)
{
    if (index == 1) {
        // Cancel takes the same way out as Esc, so the pending changes are dropped in one place.
        reject();
        return;
    }
    if (index == 2) {
        // Read from the labels, not the model, so that a schedule chosen earlier but not yet
        // submitted is the one shown.
        const Schedule shown = scheduleFromTexts(ScheduleTexts{m_scheduleLabels[0]->text(), m_scheduleLabels[1]->text(),
                                                               m_scheduleLabels[2]->text(), m_scheduleLabels[3]->text()});
        const QPointer<frmAlarmTime> schedule = new frmAlarmTime(shown, m_context.clock, this);
        schedule->setWindowTitle(
            literalWindowTitle(QStringLiteral("Change schedule of '%1'").arg(m_textBoxes[0]->text().trimmed())));
        schedule->setWindowModality(Qt::WindowModal);
        const QRect editor = frameGeometry();
        schedule->move(editor.x() + (editor.width() - schedule->width()) / 2,
                       editor.y() + (editor.height() - schedule->height()) / 2);
        const int result = schedule->exec();
        // Gone already when the editor was closed meanwhile.
        if (schedule && result == QDialog::Accepted) {
            // The choice goes to the labels only. It enters the model with the next submit() and
            // the file with OK.
            const ScheduleTexts chosen = scheduleTexts(schedule->schedule());
            m_scheduleLabels[0]->setText(chosen.frequency);
            m_scheduleLabels[1]->setText(chosen.time);
            m_scheduleLabels[2]->setText(chosen.date);
            m_scheduleLabels[3]->setText(chosen.other);
        }
        // Deleting null does nothing, which covers a dialog already gone. The return then avoids
        // touching members of an editor that may have gone with it.
        delete schedule.data();
        return;
    }

    // OK: write the alarm, then reschedule, so a changed schedule takes part in the rescheduling.
    m_mapper->submit();
    // The ID is kept because row numbers may shift when the table is read again; 0 stands for a
    // new alarm.
    qint64 id = idAt(m_mapper->currentIndex());
    if (const QList<int> gone = deletedRows(); !gone.isEmpty()) {
        // Writing would change no row and lose the entries without a word.
        const bool asNew = m_context.messages
                           && m_context.messages->ask(this, windowTitle(), kDeletedQuestion) == MessageBoxes::Answer::Yes;
        // Anything but Yes, or having no message boxes to ask with, leaves the editor open with
        // its edits still pending.
        if (!asNew)
            return;
        // The copy gets another key, so the old ID would not be found below; 0 leads to the last
        // row instead.
        if (gone.contains(m_mapper->currentIndex()))
            id = 0;
        saveAsNew(gone);
    }
    if (!m_model->submitAll()) {
        // Nothing was saved: the editor stays open with the user's entries.
        logFailure(m_context.database.failureText(
            QStringLiteral("cannot be written: %1").arg(sqlErrorText(m_model->lastError()))));
        return;
    }
    // Fetches the table to its end again, since the read made by submitAll() may stop after the
    // first batch and hide the row looked for next.
    selectAll();
    // submitAll reads the table again and leaves the mapper on no row; a new alarm is the last one.
    m_mapper->setCurrentIndex(id != 0 ? rowOfId(id) : m_model->rowCount() - 1);
    // The alarm is already saved at this point, so a failed reschedule is logged and the dialog
    // still closes as accepted.
    if (const DbStatus status = m_context.scheduler.RescheduleAlarms(); !status)
        logFailure(status.message());
    // Read from the model after the fresh select, because a new alarm has no ID before it is
    // stored.
    if (m_saved)
        m_saved(idAt(m_mapper->currentIndex()));
    QDialog::accept();
}

// Cancel, Esc and the window's close button all arrive here. Reverting the model drops the edits
// of every alarm visited, together with a new row not yet written.
void frmCreateAlarm::reject()
{
    if (m_model)
        m_model->revertAll();
    QDialog::reject();
}
