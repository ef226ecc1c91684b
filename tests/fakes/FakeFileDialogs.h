#pragma once

#include "platform/FileDialogs.h"

#include <QList>
#include <QString>

// Answers open-file dialogs from a queue (the empty text, a cancel, when it is empty) and records
// what each dialog was asked to show.
class FakeFileDialogs final : public FileDialogs
{
public:
    struct Asked
    {
        QString title;
        QString initialPath;
        QString filter;
    };

    QString getOpenFileName(QWidget*, const QString& title, const QString& initialPath,
                            const QString& filter) override
    {
        m_asked.append({title, initialPath, filter});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }

    const QList<Asked>& asked() const { return m_asked; }

    QStringList answers;

private:
    QList<Asked> m_asked;
};
