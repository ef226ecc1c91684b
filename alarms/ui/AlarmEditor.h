#pragma once

#include "alarms/ui/AlarmsContext.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class AlarmConnection;
class QCheckBox;
class QDataWidgetMapper;
class QLabel;
class QLineEdit;
class QSqlTableModel;

// What the editor does when it is first shown: start a new alarm, or show the list's current one.
// Once it has done so it is Prepared, and showing it again (after the schedule dialog) keeps what
// it holds.
enum class EditorMode { NewAlarm, ListedAlarm, Prepared };

// The list's current alarm: its record key, and its row counted from 0 (-1 when none), which is
// used when no alarm has that key any more.
struct ListedAlarm
{
    std::optional<qint64> id;
    int row = -1;
};

// The alarm editor: one alarm of its own data view bound to its text boxes and to four hidden
// labels that carry the schedule (Frequency, Time, Date, Other) as text. Nothing is written
// until OK; Cancel, Esc and the close box drop every change, a new alarm included.
class frmCreateAlarm final : public QDialog
{
    Q_OBJECT
public:
    // listed: the alarm a ListedAlarm editor shows. saved is called once OK has written the
    // alarm and rescheduled, with the record key of the alarm the editor was on (the new one for a
    // new alarm), so that the Alarms tab reloads its list on that alarm; it may be empty. The
    // context's members must outlive the editor.
    frmCreateAlarm(const AlarmsPanelContext& context, EditorMode mode, const ListedAlarm& listed,
                   std::function<void(qint64 saved)> saved, QWidget* parent = nullptr);
    ~frmCreateAlarm() override;

    EditorMode mode() const { return m_mode; }

    // Cancel; also what Esc and the close box do.
    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    void buildControls();
    void bind();
    void prepareOnFirstShow();
    void dialogButtonClicked(int index);
    void browseFor(int index);
    void actionTextChanged(int index);
    void selectAll();
    int rowOfId(qint64 id) const;
    // Rows with changes whose alarm is no longer in the table (another program deleted it).
    QList<int> deletedRows() const;
    // Turns the changes of those rows into new alarms.
    void saveAsNew(const QList<int>& rows);
    qint64 idAt(int row) const;

    AlarmsPanelContext m_context;
    EditorMode m_mode;
    ListedAlarm m_listed;
    std::function<void(qint64)> m_saved;
    std::unique_ptr<AlarmConnection> m_connection;
    std::unique_ptr<QSqlTableModel> m_model;
    QDataWidgetMapper* m_mapper = nullptr;
    std::array<QLineEdit*, 4> m_textBoxes{};
    std::array<QCheckBox*, 3> m_actionChecks{};
    std::array<QLabel*, 4> m_scheduleLabels{};
};
