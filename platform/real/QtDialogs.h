#pragma once

#include "platform/FileDialogs.h"
#include "platform/MessageBoxes.h"

class QDialog;

// QMessageBox and QFileDialog behind the dialog seams. Every window here is modal to its parent
// alone (to nothing when it has none), so the tray icon and the program's other windows keep
// answering while one is open. Texts are shown as plain text, whatever they hold.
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

// The box inform() shows, built but not yet shown: the text in a read-only view that scrolls once
// the box would grow past the work area, the OK button always on screen.
// The box is an alert to screen readers, which say the box's title and spokenText(text) as soon as
// it appears.
QDialog* makeInformationBox(const QString& title, const QString& text, MessageBoxes::Icon icon);

// What a screen reader is given to say of a message: its characters with line breaks and tabs as
// blanks and other control and format characters left out, at most its first thousand or so
// characters (ended at a blank, then an ellipsis) for a longer one.
QString spokenText(const QString& text);
