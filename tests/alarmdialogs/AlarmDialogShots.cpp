// Writes PNG pictures of the Alarms tab, the alarm editor, the schedule dialog with each of its
// panels and the days-of-week dialog into the folder named by the first argument.
#include "alarms/ui/AlarmEditor.h"
#include "alarms/AlarmFixture.h"
#include "alarms/ui/AlarmsPanel.h"
#include "alarms/ui/ScheduleDialog.h"
#include "alarms/ui/WeekdaysDialog.h"
#include "fakes/FakeFileDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

bool save(QWidget* widget, const QString& folder, const QString& name)
{
    // The widget must be shown and its pending events handled before the grab, so that the picture
    // has the final layout. It stays visible afterwards.
    widget->show();
    QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = widget->grab().save(path);
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << path << '\n';
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Exit codes: 2 without a folder argument, 1 when at least one picture could not be written, 0
    // otherwise.
    if (argc < 2) {
        QTextStream(stderr) << "usage: alarm_dialog_shots <folder>\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too, and accepts a folder that already exists.
    QDir().mkpath(folder);

    AlarmFixture fixture;
    // A fixed time keeps the pictures independent of the day they are taken; each alarm below is
    // dated later than this moment.
    fixture.clock.set(QDateTime(QDate(2023, 4, 12), QTime(9, 20)));
    fixture.add(QStringLiteral("Take the bread out"), 0, QStringLiteral("2023-04-12"), QStringLiteral("11:30:00"));
    fixture.add(QStringLiteral("Stand-up meeting"), 2, QStringLiteral("2023-04-13"), QStringLiteral("09:45:00"),
                QStringLiteral("0,1,1,1,1,1,0,"), QStringLiteral("Meeting in 15 minutes"));
    fixture.add(QStringLiteral("Water the plants"), 3, QStringLiteral("2023-04-15"), QStringLiteral("18:00:00"),
                QStringLiteral("1,1,1,1,1,1,1,"), {}, QStringLiteral("/usr/share/sounds/alsa/Front_Center.wav"));
    fixture.add(QStringLiteral("Pay the rent"), 4, QStringLiteral("2023-05-01"), QStringLiteral("08:00:00"),
                QStringLiteral("1"), QStringLiteral("Rent is due"), {}, QStringLiteral("/usr/bin/gnome-calculator"));
    // Declared before the dialogs, like the fixture, so both outlive the windows that use them
    // through the context.
    FakeFileDialogs files;
    const AlarmsPanelContext context{fixture.database, fixture.scheduler, fixture.clock, files};

    bool ok = true;
    QDialog host;
    host.setWindowTitle(QStringLiteral("Alarms"));
    // The host owns the panel and deletes it.
    auto* panel = new AlarmsPanel(context, &host);
    (new QVBoxLayout(&host))->addWidget(panel);
    panel->refresh();
    // save() stands to the left of && so that it still runs after an earlier failure: one bad
    // picture does not stop the rest, yet ok stays false.
    ok = save(&host, folder, QStringLiteral("alarms-tab")) && ok;

    // Rows count from 0, so this picks the second alarm in the list. It comes first because the
    // editor is built from listedAlarm(), and the schedule title below expects 'Stand-up meeting'.
    panel->findChild<QTableView*>(QStringLiteral("DBGrid1"))->selectRow(1);
    frmCreateAlarm editor(context, EditorMode::ListedAlarm, panel->listedAlarm(), {}, &host);
    editor.setWindowTitle(QStringLiteral("Alarm Properties"));
    ok = save(&editor, folder, QStringLiteral("editor")) && ok;

    ScheduleTexts texts;
    // The order must match the label numbers: Label3(0) fills frequency, Label3(1) time, Label3(2)
    // date and Label3(3) other.
    QString* const fields[] = {&texts.frequency, &texts.time, &texts.date, &texts.other};
    for (int i = 0; i < 4; ++i)
        *fields[i] = editor.findChild<QLabel*>(QStringLiteral("Label3(%1)").arg(i))->text();
    const Schedule shown = scheduleFromTexts(texts);
    const QStringList panels{QStringLiteral("once"), QStringLiteral("hourly"), QStringLiteral("daily"),
                             QStringLiteral("weekly"), QStringLiteral("monthly")};
    // Each pass builds a new dialog from the same schedule, so a choice clicked in one does not
    // carry into the next. n picks both the button and the file name: 3 clicks Option1(3) and
    // writes schedule-weekly.png.
    for (int n = 0; n < 5; ++n) {
        frmAlarmTime schedule(shown, fixture.clock, &editor);
        schedule.setWindowTitle(QStringLiteral("Change schedule of 'Stand-up meeting'"));
        schedule.findChild<QRadioButton*>(QStringLiteral("Option1(%1)").arg(n))->click();
        ok = save(&schedule, folder, QStringLiteral("schedule-") + panels[n]) && ok;
        schedule.hide();
    }

    frmWhichDays days;
    // The same day list as the stand-up alarm above, set before the picture is taken.
    days.setDayList(QStringLiteral("0,1,1,1,1,1,0,"));
    ok = save(&days, folder, QStringLiteral("weekdays")) && ok;
    return ok ? 0 : 1;
}
