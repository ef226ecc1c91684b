/*
 * Declares the Qt versions of the message-box and file-picker interfaces; neither adds state of
 * its own, so one call leaves nothing behind for the next.
 */
#pragma once

#include "FileDialogs.h"
#include "MessageBoxes.h"

// QMessageBox and QFileDialog behind the dialog seams.
class QtMessageBoxes final : public MessageBoxes
{
public:
    void inform(const QString& title, const QString& text, Icon icon) override;
    Answer ask(QWidget* parent, const QString& title, const QString& text) override;
};

class QtFileDialogs final : public FileDialogs
{
public:
    QString getOpenFileName(QWidget* parent, const QString& title, const QString& initialPath,
                            const QString& filter) override;
};
