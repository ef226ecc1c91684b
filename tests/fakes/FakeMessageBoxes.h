#pragma once

#include "EventLog.h"
#include "platform/MessageBoxes.h"

#include <QList>
#include <QString>

#include <functional>

// Records every message box and answers questions from a queue (Yes when the queue is empty).
// onShow runs while a box is "open", as a nested event loop would run code meanwhile.
class FakeMessageBoxes final : public MessageBoxes
{
public:
    struct Shown
    {
        QString title;
        QString text;
        Icon icon = Icon::Information;
        bool question = false;
    };

    explicit FakeMessageBoxes(EventLog* log = nullptr) : m_log(log) {}

    void inform(const QString& title, const QString& text, Icon icon = Icon::Information) override
    {
        m_shown.append({title, text, icon, false});
        if (m_log)
            m_log->add(QStringLiteral("message: %1 | %2").arg(title, text));
        if (onShow)
            onShow(m_shown.last());
        if (m_log)
            m_log->add(QStringLiteral("message closed"));
    }

    Answer ask(QWidget*, const QString& title, const QString& text) override
    {
        m_shown.append({title, text, Icon::Information, true});
        if (m_log)
            m_log->add(QStringLiteral("question: %1 | %2").arg(title, text));
        if (onShow)
            onShow(m_shown.last());
        return answers.isEmpty() ? Answer::Yes : answers.takeFirst();
    }

    const QList<Shown>& shown() const { return m_shown; }
    void clear() { m_shown.clear(); }

    QList<Answer> answers;                       // next answers of ask(), first first
    std::function<void(const Shown&)> onShow;    // runs while the box is open

private:
    EventLog* m_log;
    QList<Shown> m_shown;
};
