#pragma once

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

// Helpers for driving the program's modal windows from tests: the steps run from the nested loop
// of the window, and every modal window is closed afterwards, also when a step failed, so that a
// failure never leaves a loop waiting for a person.
namespace FormDriver {

inline void closeModalWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
            dialog->reject();
    }
}

// Runs steps as soon as the event loop of the window about to open is running.
inline void whenOpen(std::function<void()> steps)
{
    QTimer::singleShot(0, qApp, [steps = std::move(steps)] {
        steps();
        if (QTest::currentTestFailed())
            closeModalWindows();
    });
}

// Activates a window as a window manager would, and waits until it is the active window (the
// activation arrives later than isActiveWindow() may claim).
inline bool activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 10000);
}

template <typename T>
T* child(const QWidget* form, const QString& name)
{
    T* w = form ? form->findChild<T*>(name) : nullptr;
    if (!w)
        qWarning("no control %s", qPrintable(name));
    return w;
}

} // namespace FormDriver
