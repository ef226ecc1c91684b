#pragma once

#include "alarms/AlarmsPanel.h"

#include <QDialog>

#include <array>
#include <memory>

class AlarmConnection;
class QCheckBox;
class QDataWidgetMapper;
class QLabel;
class QLineEdit;
class QSqlTableModel;

// The alarm editor: one alarm of its own data view bound to its text boxes and to four hidden
// labels that carry the schedule (Frequency, Time, Date, Other) as text. Nothing is written
// until OK; Cancel, Esc and the close box drop every change, a new alarm included.
class frmCreateAlarm final : public QDialog
{
    Q_OBJECT
public:
    // list: the Alarms tab whose current alarm is edited and which OK refreshes (may be null).
    // tagHolder carries EditorMode in its "Tag" property: "0" new alarm, "2" the list's current
    // alarm, "-1" prepared. The context's members, list and tagHolder must outlive the editor.
    frmCreateAlarm(const AlarmsPanelContext& context, AlarmsPanel* list, QObject* tagHolder,
                   QWidget* parent = nullptr);
    ~frmCreateAlarm() override;

    // Cancel; also what Esc and the close box do.
    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    void buildControls();
    void bind();
    void Form_Activate();
    void Command1_Click(int index);
    void Command2_Click(int index);
    void Text1_Change(int index);
    void selectAll();
    int rowOfId(qint64 id) const;
    // Rows with changes whose alarm is no longer in the table (another program deleted it).
    QList<int> deletedRows() const;
    // Turns the changes of those rows into new alarms.
    void saveAsNew(const QList<int>& rows);
    qint64 idAt(int row) const;

    AlarmsPanelContext m_context;
    AlarmsPanel* m_list;
    QObject* m_tagHolder;
    std::unique_ptr<AlarmConnection> m_connection;
    std::unique_ptr<QSqlTableModel> m_model;
    QDataWidgetMapper* m_mapper = nullptr;
    std::array<QLineEdit*, 4> m_text1{};
    std::array<QCheckBox*, 3> m_check1{};
    std::array<QLabel*, 4> m_label3{};
};
