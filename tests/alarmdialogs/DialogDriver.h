#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// Drives modal dialogs from inside their event loops. A step that waits in vain closes every
// modal window, so a failing test ends instead of hanging, and records what it waited for.
class DialogDriver
{
public:
    static constexpr int kLimitMs = 20000;

    ~DialogDriver() { qDeleteAll(m_timers); }

    const QStringList& failures() const { return m_failures; }

    // Runs step on the next dialog of type T that is the active modal window.
    template <typename T>
    void whenModal(std::function<void(T*)> step)
    {
        auto* timer = new QTimer;
        m_timers.append(timer);
        timer->setInterval(5);
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        const QString name = QString::fromLatin1(T::staticMetaObject.className());
        QObject::connect(timer, &QTimer::timeout, [this, timer, clock, step, name] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (dialog && dialog->isVisible()) {
                timer->stop();
                step(dialog);
            } else if (clock->elapsed() > kLimitMs) {
                timer->stop();
                m_failures.append(QStringLiteral("no %1 opened").arg(name));
                closeModals();
            }
        });
        timer->start();
    }

    // Closes every open modal dialog as its Cancel would.
    static void closeModals()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible() && dialog->isModal())
                dialog->reject();
        }
    }

private:
    QList<QTimer*> m_timers;
    QStringList m_failures;
};

// A named child that must exist; a null pointer fails the calling test at its first use.
template <typename T>
T* child(const QObject* parent, const QString& name)
{
    T* found = parent->findChild<T*>(name);
    if (!found)
        qWarning("no child %s", qPrintable(name));
    return found;
}
