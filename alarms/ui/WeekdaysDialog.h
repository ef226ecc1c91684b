#pragma once

#include <QDialog>

#include <array>

class QCheckBox;

// The days-of-week dialog of a daily alarm: seven check boxes, Sunday first, read from and written
// back to a day list such as "1,1,0,1,1,1,1,".
class frmWhichDays final : public QDialog
{
    Q_OBJECT
public:
    explicit frmWhichDays(QWidget* parent = nullptr);

    // Ticks Check1(i) when the flag of weekday i (Sunday = 0) in dayList is on.
    void setDayList(const QString& dayList);
    // The seven flags, each a digit followed by a comma.
    QString dayList() const;

private:
    std::array<QCheckBox*, 7> m_dayChecks{};
};
