#include "settings/Autostart.h"
#include "settings/ui/PropertiesDialog.h"
#include "tray/FormDriver.h"
#include "tray/TrayFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTest>

// The "Start Tellora when I log in" box of the Properties dialog and the autostart entry it keeps.
class TestAutostartChoice : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        // The entry lives under XDG_CONFIG_HOME; never touch the real one.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }

    void boxFollowsAndKeepsTheEntry()
    {
        TrayFixture f;
        f.start();
        QVERIFY(!QFile::exists(autostartFilePath()));

        auto form = std::make_unique<frmProperties>(f.program->propertiesContext());
        QVERIFY(FormDriver::activate(form.get()));
        auto* box = FormDriver::child<QCheckBox>(form.get(), QStringLiteral("Autostart"));
        QVERIFY(!box->isChecked());

        box->setChecked(true);
        FormDriver::child<QPushButton>(form.get(), QStringLiteral("Command1(2)"))->click();
        QVERIFY(QFile::exists(autostartFilePath()));
        QVERIFY(autostartEnabled());
        // Not one of the Options keys.
        QVERIFY(!f.store().ReadSetting(QStringLiteral("Autostart"), QString()).size());

        // A fresh dialog shows the entry's state; clearing the box and OK removes it.
        form = std::make_unique<frmProperties>(f.program->propertiesContext());
        QVERIFY(FormDriver::activate(form.get()));
        box = FormDriver::child<QCheckBox>(form.get(), QStringLiteral("Autostart"));
        QVERIFY(box->isChecked());
        box->setChecked(false);
        FormDriver::child<QPushButton>(form.get(), QStringLiteral("Command1(0)"))->click();
        QVERIFY(!autostartEnabled());
    }

    void cancelLeavesTheEntryAlone()
    {
        TrayFixture f;
        f.start();
        auto form = std::make_unique<frmProperties>(f.program->propertiesContext());
        QVERIFY(FormDriver::activate(form.get()));
        FormDriver::child<QCheckBox>(form.get(), QStringLiteral("Autostart"))->setChecked(true);
        FormDriver::child<QPushButton>(form.get(), QStringLiteral("Command1(1)"))->click();
        QVERIFY(!autostartEnabled());
    }
};

QTEST_MAIN(TestAutostartChoice)
#include "TestAutostartChoice.moc"
