/*
 * Keeps a holder's children out of the accessibility tree: a factory registered with QAccessible
 * answers for the holder with an interface that reports no children and an invisible state.
 */
#include "UnspokenFields.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// The holder as screen readers see it: an invisible container with nothing inside.
class EmptyContainer final : public QAccessibleWidget
{
public:
    explicit EmptyContainer(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

QAccessibleInterface* emptyContainerFactory(const QString& className, QObject* object)
{
    // Null for any other class lets Qt go on looking for that widget's own interface.
    if (className == QLatin1String("UnspokenFields") && object && object->isWidgetType())
        return new EmptyContainer(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

UnspokenFields::UnspokenFields(QWidget* parent) : QWidget(parent)
{
    // The initializer of a function-local static runs once, so the first holder registers the
    // factory and later ones skip it.
    static const bool installed = [] {
        QAccessible::installFactory(&emptyContainerFactory);
        return true;
    }();
    Q_UNUSED(installed);
    hide();
}
