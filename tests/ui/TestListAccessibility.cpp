#include "ui/ListAccessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

// A drop-down list gives a screen reader its current entry, on focus as its text and value, and
// on a change made from the keyboard as the entry of its popup that gets the reader's attention.
class TestListAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void entryIsTheListsTextAndValue();
    void keyboardChangeMovesTheReaderToTheEntry_data();
    void keyboardChangeMovesTheReaderToTheEntry();
    void editableListKeepsQtsInterface();
};

namespace {

// A window with a labelled list of intervals, then a line edit to move the focus to.
struct Form
{
    QWidget window;
    QComboBox* list = nullptr;
    QLineEdit* other = nullptr;

    Form()
    {
        auto* layout = new QVBoxLayout(&window);
        auto* label = new QLabel(QStringLiteral("Announce the time every"));
        list = new QComboBox;
        list->addItems(
            {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("30")});
        list->setCurrentIndex(2);
        label->setBuddy(list);
        other = new QLineEdit;
        layout->addWidget(label);
        layout->addWidget(list);
        layout->addWidget(other);
    }
};

} // namespace

void TestListAccessibility::initTestCase()
{
    installListAccessibility();
    installListAccessibility(); // once is enough; a second call changes nothing
}

void TestListAccessibility::entryIsTheListsTextAndValue()
{
    Form form;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(form.list);
    QVERIFY(iface != nullptr);
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text != nullptr);
    QCOMPARE(text->text(0, -1), QStringLiteral("15"));
    QCOMPARE(text->characterCount(), 2);
    QCOMPARE(text->text(1, 2), QStringLiteral("5"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("15"));
    // Unnamed, the list is named by its entry, as Qt names it; a name of its own wins.
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("15"));
    form.list->setAccessibleName(QStringLiteral("Interval (minutes)"));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Interval (minutes)"));

    form.list->setCurrentIndex(3);
    QCOMPARE(text->text(0, -1), QStringLiteral("30"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("30"));

    // The popup's list is the only child, and its parent is the list again.
    QCOMPARE(iface->childCount(), 1);
    QAccessibleInterface* popup = iface->child(0);
    QVERIFY(popup != nullptr);
    QCOMPARE(popup, QAccessible::queryAccessibleInterface(form.list->view()));
    QCOMPARE(popup->parent(), iface);
    QCOMPARE(iface->indexOfChild(popup), 0);
    QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
}

void TestListAccessibility::keyboardChangeMovesTheReaderToTheEntry_data()
{
    QTest::addColumn<bool>("listFocused");
    QTest::addColumn<bool>("popupOpen");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("announced");
    QTest::newRow("Down on the focused list") << true << false << int(Qt::Key_Down) << QStringLiteral("30");
    QTest::newRow("Up on the focused list") << true << false << int(Qt::Key_Up) << QStringLiteral("10");
    QTest::newRow("Home on the focused list") << true << false << int(Qt::Key_Home) << QStringLiteral("5");
    // Set while the focus is elsewhere (a dialog filling its lists): nothing to announce.
    QTest::newRow("set while the focus is elsewhere") << false << false << 0 << QString();
    // The open popup's own list has the focus and tells of its current entry itself.
    QTest::newRow("popup open") << true << true << 0 << QString();
}

void TestListAccessibility::keyboardChangeMovesTheReaderToTheEntry()
{
    QFETCH(bool, listFocused);
    QFETCH(bool, popupOpen);
    QFETCH(int, key);
    QFETCH(QString, announced);

    Form form;
    form.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    QWidget* focus = listFocused ? static_cast<QWidget*>(form.list) : form.other;
    focus->setFocus();
    QTRY_VERIFY(focus->hasFocus());
    QVERIFY(QAccessible::queryAccessibleInterface(form.list) != nullptr);
    if (key != 0)
        QTest::keyClick(form.list, Qt::Key(key));
    else
        form.list->setCurrentIndex(3);
    if (popupOpen) {
        form.list->showPopup();
        QTRY_VERIFY(form.list->view()->isVisible());
    }

    QAccessibleInterface* entry = announcedEntry(form.list);
    QCOMPARE(entry != nullptr, !announced.isEmpty());
    if (entry == nullptr)
        return;
    QCOMPARE(entry->text(QAccessible::Name), announced);
    QCOMPARE(form.list->currentText(), announced);
    // The entry belongs to the list, through the popup's list.
    QCOMPARE(entry->parent(), QAccessible::queryAccessibleInterface(form.list)->child(0));
}

void TestListAccessibility::editableListKeepsQtsInterface()
{
    QComboBox list;
    list.setEditable(true);
    QCOMPARE(listAccessibleFactory(QStringLiteral("QComboBox"), &list), nullptr);
    QLabel label;
    QCOMPARE(listAccessibleFactory(QStringLiteral("QLabel"), &label), nullptr);
}

QTEST_MAIN(TestListAccessibility)
#include "TestListAccessibility.moc"
