#include "uninstall/QtMessagePresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

// The real box: its text, title, icon and single OK button, and that it returns once OK is pressed.
class TestQtMessagePresenter : public QObject
{
    Q_OBJECT

private slots:
    void showsBoxAndWaitsForOk_data();
    void showsBoxAndWaitsForOk();
};

void TestQtMessagePresenter::showsBoxAndWaitsForOk_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("shownIcon");
    QTest::newRow("success") << static_cast<int>(MessageIcon::Information) << static_cast<int>(QMessageBox::Information);
    QTest::newRow("something left") << static_cast<int>(MessageIcon::Warning) << static_cast<int>(QMessageBox::Warning);
}

void TestQtMessagePresenter::showsBoxAndWaitsForOk()
{
    QFETCH(int, icon);
    QFETCH(int, shownIcon);

    QString title, text;
    int seenIcon = -1;
    QStringList buttons;
    bool answered = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || answered)
            return;
        title = box->windowTitle();
        text = box->text();
        seenIcon = box->icon();
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        answered = true;
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(20);

    QtMessagePresenter presenter;
    presenter.showMessage("Tellora 2.0 has successfully been removed from your system.",
                          "Tellora 2.0 Uninstall Utility", static_cast<MessageIcon>(icon));

    QVERIFY(answered);
    QCOMPARE(title, QString("Tellora 2.0 Uninstall Utility"));
    QCOMPARE(text, QString("Tellora 2.0 has successfully been removed from your system."));
    QCOMPARE(seenIcon, shownIcon);
    QCOMPARE(buttons, QStringList{"OK"});
}

QTEST_MAIN(TestQtMessagePresenter)
#include "TestQtMessagePresenter.moc"
