#include "ListAccessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>

#include <algorithm>

namespace {

constexpr const char* kAnnounces = "tellora-announces-entries";

// A non-editable QComboBox as AT-SPI sees it: a combo box whose text is its current entry, with
// the popup's list as its only child (as Qt's own interface has it, so the list's parent stays
// this combo box) and the actions to open and close the popup.
class ListAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            // The label whose buddy the list is introduces it; the name is the entry.
            return list()->accessibleName().isEmpty() ? list()->currentText() : list()->accessibleName();
        case QAccessible::Value:
            return list()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    int childCount() const override { return popupList() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override { return index == 0 ? popupList() : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child != nullptr && child == popupList() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction()) {
            if (list()->view()->isVisible())
                list()->hidePopup();
            else
                list()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    // The text: the current entry, read-only, with no selection and the caret at its start.
    QString text(int startOffset, int endOffset) const override
    {
        const QString entry = list()->currentText();
        const int start = std::clamp(startOffset, 0, int(entry.size()));
        const int end = endOffset < 0 ? int(entry.size()) : std::clamp(endOffset, start, int(entry.size()));
        return entry.mid(start, end - start);
    }
    int characterCount() const override { return int(list()->currentText().size()); }
    void selection(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = offset;
        *endOffset = offset;
        return {};
    }

private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
    QAccessibleInterface* popupList() const { return QAccessible::queryAccessibleInterface(list()->view()); }
};

} // namespace

QAccessibleInterface* announcedEntry(QComboBox* list)
{
    if (!list->hasFocus() || list->view()->isVisible() || list->currentIndex() < 0)
        return nullptr;
    QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(list->view());
    if (popup == nullptr || popup->tableInterface() == nullptr)
        return nullptr;
    return popup->tableInterface()->cellAt(list->currentIndex(), list->modelColumn());
}

QAccessibleInterface* listAccessibleFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QComboBox") || !object->isWidgetType())
        return nullptr;
    auto* list = static_cast<QComboBox*>(object);
    // An editable list keeps Qt's interface: its line edit has a text of its own.
    if (list->isEditable())
        return nullptr;
    // The interface is made when a screen reader first meets the list; it is told of changes once.
    if (list->property(kAnnounces).toBool())
        return new ListAccessible(list);
    list->setProperty(kAnnounces, true);
    QObject::connect(list, &QComboBox::currentIndexChanged, list, [list] {
        // Without a screen reader listening, updateAccessibility does nothing.
        if (QAccessibleInterface* entry = announcedEntry(list)) {
            QAccessibleEvent focus(entry, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    });
    return new ListAccessible(list);
}

void installListAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(listAccessibleFactory);
        return true;
    }();
    (void)installed;
}
