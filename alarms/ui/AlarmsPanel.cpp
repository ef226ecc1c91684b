#include "AlarmsPanel.h"

#include "alarms/core/AlarmDatabase.h"
#include "alarms/ui/AlarmListModel.h"
#include "alarms/ui/NavigationBar.h"
#include "art/Art.h"
#include "platform/Logging.h"
#include "ui/Twips.h"

#include <QAccessible>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

void logFailure(const QString& message)
{
    qCWarning(lcAlarms, "%s", qUtf8Printable(message));
}

const QString kDescription = QStringLiteral("You can create multiple alarms in Tellora.");
const std::array<QString, 3> kButtonCaptions{QStringLiteral("&Add Alarm"), QStringLiteral("De&lete Alarm"),
                                             QStringLiteral("P&roperties")};

TwipsScale layoutScale(const QFont& font)
{
    TwipsScale t(font);
    for (const QString& caption : kButtonCaptions)
        t.fitCaption(caption, 1125);
    t.fit<QLabel>(kDescription, 4200);
    return t;
}

} // namespace

AlarmsPanel::AlarmsPanel(const AlarmsPanelContext& context, QWidget* parent)
    : QWidget(parent), m_context(context)
{
    const TwipsScale t = layoutScale(font());
    auto* frame = new QGroupBox(QStringLiteral("Alarms"), this);
    frame->setObjectName(QStringLiteral("Frame1(5)"));
    frame->setMinimumSize(t.px(5250), t.px(4800));

    auto* image = new QLabel(frame);
    image->setObjectName(QStringLiteral("Image1(5)"));
    image->setPixmap(Art::framePicture(Art::FramePicture::Alarms));
    image->setAlignment(Qt::AlignCenter);
    t.place(image, 165, 300, 480, 480);

    auto* description = new QLabel(kDescription, frame);
    description->setObjectName(QStringLiteral("Label1(5)"));
    t.place(description, 870, 360, 4200, 0);

    auto* border = new QFrame(frame);
    border->setObjectName(QStringLiteral("Image2"));
    border->setFrameStyle(QFrame::Box | QFrame::Plain);
    t.place(border, 870, 810, 4215, 3300);

    m_grid = new QTableView(frame);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setAccessibleName(QStringLiteral("Alarms"));
    // Enter on a row opens that alarm, as a double click does, rather than pressing the dialog's OK.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        connect(new QShortcut(key, m_grid, nullptr, nullptr, Qt::WidgetShortcut), &QShortcut::activated, this,
                &AlarmsPanel::openCurrentAlarm);
    t.place(m_grid, 900, 840, 4155, 3240);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setTabKeyNavigation(false);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + t.px(90));
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_grid->viewport()->installEventFilter(this);
    m_grid->installEventFilter(this);

    auto* bar = new NavigationBar(frame);
    bar->setObjectName(QStringLiteral("dbsAlarms"));
    t.place(bar, 75, 4260, 1290, 360);
    connect(bar, &NavigationBar::moveRequested, this, [this](NavigationBar::Move move) {
        const int row = NavigationBar::target(move, currentRow(), m_model->rowCount());
        if (row >= 0)
            m_grid->selectionModel()->setCurrentIndex(
                m_model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });

    const std::array<int, 3> lefts{1455, 2715, 3960};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(kButtonCaptions[std::size_t(i)], frame);
        button->setObjectName(QStringLiteral("Command2(%1)").arg(i));
        button->setAutoDefault(false);
        button->setEnabled(i == 0);
        t.place(button, lefts[std::size_t(i)], 4260, 1125, 345);
        connect(button, &QPushButton::clicked, this, [this, i] { buttonClicked(i); });
        m_buttons[std::size_t(i)] = button;
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);

    // The list view opens on the alarm file when the dialog loads.
    m_connection = std::make_unique<AlarmConnection>(m_context.database);
    if (!m_connection->isOpen())
        logFailure(m_connection->error());
    m_model = std::make_unique<AlarmListModel>(m_context.database, *m_connection);
    m_grid->setModel(m_model.get());

    // The list's own columns, in the table's order.
    const int descriptionColumn = AlarmListModel::kDescriptionColumn;
    const int dateColumn = AlarmListModel::kDateColumn;
    const int timeColumn = AlarmListModel::kTimeColumn;
    QHeaderView* header = m_grid->horizontalHeader();
    header->setSectionResizeMode(descriptionColumn, QHeaderView::Stretch);
    const int wide = m_grid->fontMetrics().horizontalAdvance(QStringLiteral("00-Mmm-00")) + t.px(150);
    header->setSectionResizeMode(dateColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(timeColumn, QHeaderView::Fixed);
    m_grid->setColumnWidth(dateColumn, wide);
    m_grid->setColumnWidth(timeColumn, wide);

    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { updateButtons(); });

    // The buttons keep their first states until the first Validate.
    const QSignalBlocker blocker(m_grid->selectionModel());
    reload();
}

AlarmsPanel::~AlarmsPanel()
{
    // The view goes before its connection.
    m_grid->setModel(nullptr);
    m_model.reset();
    m_connection.reset();
}

void AlarmsPanel::reload(std::optional<qint64> current)
{
    // The list holds no statement open between its reads, so it holds no lock on the file.
    if (const DbStatus status = m_model->reloadIfChanged(); !status)
        logFailure(status.message());
    if (m_model->rowCount() == 0)
        return;
    const int kept = current ? m_model->rowOfId(*current) : -1;
    // Selected anew even when it is the row shown before, so a screen reader hears which alarm is current.
    const QModelIndex index = m_model->index(std::max(kept, 0), 0);
    m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_grid->scrollTo(index);
}

void AlarmsPanel::refresh(std::optional<qint64> current)
{
    // The alarm the user chose stays the one Delete and Properties act on.
    if (!current)
        current = currentAlarmId();
    updateButtons();
    reload(current);
    updateButtons();
}

int AlarmsPanel::currentRow() const
{
    const QModelIndex current = m_grid->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

std::optional<qint64> AlarmsPanel::currentAlarmId() const
{
    return m_model->idAt(currentRow());
}

void AlarmsPanel::updateButtons()
{
    const bool any = m_model->rowCount() > 0;
    m_buttons[1]->setEnabled(any);
    m_buttons[2]->setEnabled(any);
}

void AlarmsPanel::buttonClicked(int index)
{
    switch (index) {
    case 0:
        openEditor(EditorMode::NewAlarm, QStringLiteral("Schedule a New Alarm"));
        break;
    case 1: {
        const int row = currentRow();
        if (row < 0)
            return;
        updateButtons();
        if (const DbStatus status = m_model->removeAlarm(row); !status)
            logFailure(status.message());
        // Focus leaving a disabled button would land on the list and make a row of it current.
        const QWidget* focused = window()->focusWidget();
        if (focused == m_buttons[1] || focused == m_buttons[2])
            m_buttons[0]->setFocus(Qt::OtherFocusReason);
        m_buttons[1]->setEnabled(false);
        m_buttons[2]->setEnabled(false);
        break;
    }
    case 2:
        openCurrentAlarm();
        break;
    default:
        break;
    }
}

void AlarmsPanel::openCurrentAlarm()
{
    if (m_model->rowCount() == 0 || currentRow() < 0)
        return;
    openEditor(EditorMode::ListedAlarm, QStringLiteral("Alarm Properties"));
}

void AlarmsPanel::openEditor(EditorMode mode, const QString& caption)
{
    QWidget* dialog = window();
    // On the heap: the program's end may close the Properties dialog, and with it the editor,
    // while the editor's own loop still runs.
    const QPointer<frmCreateAlarm> editor = new frmCreateAlarm(
        m_context, mode, listedAlarm(), [this](qint64 saved) { refresh(saved); }, dialog);
    editor->setWindowTitle(caption);
    // Modal to the Properties dialog alone: no second editor and no OK there while it is open,
    // but the tray icon and the program's other windows keep answering.
    editor->setWindowModality(Qt::WindowModal);
    editor->exec();
    delete editor.data();
}

bool AlarmsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        openCurrentAlarm();
        return true;
    }
    if (watched == m_grid && event->type() == QEvent::FocusIn) {
        // Qt names only the table when it gets the focus; a screen reader user must also hear
        // which alarm is current, the one Delete and Properties act on. Sent after Qt's own event.
        QTimer::singleShot(0, this, [this] { announceCurrentCell(); });
    }
    return QWidget::eventFilter(watched, event);
}

void AlarmsPanel::announceCurrentCell()
{
    const QModelIndex current = m_grid->currentIndex();
    if (!QAccessible::isActive() || !m_grid->hasFocus() || !current.isValid())
        return;
    // The table's children count the header row and column first, as Qt's own cell focus does.
    QAccessibleEvent focus(m_grid, QAccessible::Focus);
    focus.setChild((current.row() + 1) * (m_model->columnCount() + 1) + current.column() + 1);
    QAccessible::updateAccessibility(&focus);
}
