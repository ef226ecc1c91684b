/*
 * Converts between seven check boxes and a day list of flags separated by commas. One table gives
 * each box its weekday number, caption and place. The boxes are created in reading order but
 * stored by weekday, so setDayList and dayList both go through them from Sunday. The list is set
 * before the dialog runs and read after it is accepted.
 */
#include "WeekdaysDialog.h"

#include "alarms/core/AlarmDatabase.h"
#include "ui/Twips.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

struct DayBox
{
    int weekday;   // Sunday = 0
    const char* caption;
    int left;
    int top;
};

// In reading order: Monday to Saturday on two rows, Sunday alone below.
constexpr std::array<DayBox, 7> kDayBoxes{{{1, "&Monday", 180, 570},
                                           {2, "&Tuesday", 1575, 570},
                                           {3, "&Wednesday", 2895, 570},
                                           {4, "T&hursday", 180, 1080},
                                           {5, "&Friday", 1575, 1080},
                                           {6, "&Saturday", 2895, 1080},
                                           {0, "S&unday", 180, 1560}}};

const QString kPrompt = QStringLiteral("Select the days when you want the alarm to run.");

TwipsScale layoutScale(const QFont& font)
{
    TwipsScale t(font);
    // The prompt has the dialog's width less a margin of 180 on both sides, 3990 in all.
    t.fit<QLabel>(kPrompt, 4350 - 2 * 180);
    for (const DayBox& box : kDayBoxes)
        t.fit<QCheckBox>(QString::fromLatin1(box.caption), 1300);
    t.fitCaption(QStringLiteral("Cancel"), 1125);
    return t;
}

} // namespace

frmWhichDays::frmWhichDays(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWhichDays"));
    setWindowTitle(QStringLiteral("Which Days"));
    // No close box: the dialog closes through OK or Cancel only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    const TwipsScale t = layoutScale(font());

    auto* label = new QLabel(kPrompt, this);
    label->setObjectName(QStringLiteral("Label1"));
    t.place(label, 180, 180);

    for (const DayBox& box : kDayBoxes) {
        auto* check = new QCheckBox(QString::fromLatin1(box.caption), this);
        check->setObjectName(QStringLiteral("Check1(%1)").arg(box.weekday));
        check->setChecked(true);
        t.place(check, box.left, box.top, 1300, 0);
        // Creation order gives the Tab order, Monday first; the slot follows the weekday, so
        // Sunday, created last, is at 0.
        m_dayChecks[std::size_t(box.weekday)] = check;
    }

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Command1(0)"));
    ok->setDefault(true);
    t.place(ok, 1770, 1770, 1125, 345);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Command1(1)"));
    cancel->setAutoDefault(false);
    t.place(cancel, 3060, 1770, 1125, 345);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The height grows past 2250 twips when the OK button reaches lower, keeping 135 below it.
    setFixedSize(t.px(4350), std::max(t.px(2250), ok->geometry().bottom() + t.px(135)));
}

void frmWhichDays::setDayList(const QString& dayList)
{
    // weekdayFlag is asked with a position counted from 1, so Sunday, box 0, reads flag 1.
    for (int i = 0; i < 7; ++i)
        m_dayChecks[std::size_t(i)]->setChecked(weekdayFlag(dayList, i + 1));
}

QString frmWhichDays::dayList() const
{
    QString list;
    // The array order puts Sunday first: Monday alone gives "0,1,0,0,0,0,0,".
    for (const QCheckBox* check : m_dayChecks)
        list += check->isChecked() ? QStringLiteral("1,") : QStringLiteral("0,");
    return list;
}
