#pragma once

#include "order/OrderMessageBoxes.h"

#include <QList>
#include <QString>

// Records each message box and gives the answer set beforehand.
class FakeOrderMessageBoxes final : public OrderMessageBoxes
{
public:
    struct Shown
    {
        QString kind;
        QString title;
        QString text;
    };

    Answer answer = Answer::No;
    QList<Shown> shown;

    Answer ask(QWidget*, const QString& title, const QString& text) override
    {
        shown.append({QStringLiteral("ask"), title, text});
        return answer;
    }
    void warn(QWidget*, const QString& title, const QString& text) override
    {
        shown.append({QStringLiteral("warn"), title, text});
    }
};
