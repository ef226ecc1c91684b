#pragma once

#include "order/OrderMessageBoxes.h"

#include <QList>
#include <QString>
#include <QStringList>

// Records each message box and file dialog and gives the answers set beforehand.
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
    // The choices for the warnings, one per warning in turn; OK when none is left.
    QList<Choice> choices;
    // The paths the file dialog returns in turn; cancelled (empty) when none is left.
    QStringList savePaths;
    QList<Shown> shown;

    Answer ask(QWidget*, const QString& title, const QString& text) override
    {
        shown.append({QStringLiteral("ask"), title, text});
        return answer;
    }
    Choice warn(QWidget*, const QString& title, const QString& text) override
    {
        shown.append({QStringLiteral("warn"), title, text});
        return choices.isEmpty() ? Choice::Ok : choices.takeFirst();
    }
    QString chooseSaveFile(QWidget*, const QString& suggested) override
    {
        shown.append({QStringLiteral("save"), QString(), suggested});
        return savePaths.isEmpty() ? QString() : savePaths.takeFirst();
    }
};
