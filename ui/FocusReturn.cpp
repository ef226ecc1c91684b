/*
 * Watches the application's events for a modal dialog being hidden, then queues a callback that
 * reactivates the window it belonged to. Opener and focused control are noted at the hide and
 * checked again in the callback, as either may be gone by then.
 */
#include "FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class FocusReturn final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType())
            closed(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    static void closed(QWidget* dialog)
    {
        if (!dialog->isWindow() || dialog->windowModality() == Qt::NonModal || !dialog->parentWidget()
            || dialog->windowType() == Qt::Popup || dialog->windowType() == Qt::ToolTip)
            return;
        QWidget* opener = dialog->parentWidget()->window();
        if (!opener->isVisible())
            return; // closing with its opener, at the program's end
        const QPointer<QWidget> window = opener;
        // A window remembers its focus widget while inactive, so this still names the control used
        // before the dialog.
        const QPointer<QWidget> control = opener->focusWidget();
        // After the dialog's own loop has returned and the window system has taken the dialog away.
        QTimer::singleShot(0, opener, [window, control] {
            if (!window || !window->isVisible())
                return;
            // Another modal dialog opened meanwhile keeps the keyboard.
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window)
                return;
            window->activateWindow();
            // If the control was moved, hidden or disabled meanwhile, the window is activated
            // without moving the focus.
            if (control && control->window() == window && control->isVisible() && control->isEnabled())
                control->setFocus(Qt::ActiveWindowFocusReason);
        });
    }
};

} // namespace

void returnFocusToOpeners()
{
    // Becomes null when qApp deletes the filter, so a later application object would get its own.
    static QPointer<FocusReturn> installed;
    if (installed || !qApp)
        return;
    installed = new FocusReturn(qApp);
    qApp->installEventFilter(installed);
}
