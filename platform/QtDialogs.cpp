/*
 * Puts questions, notices and the file picker on screen as modal Qt dialogs; each call runs until
 * the user has answered, so the caller gets the result as a plain return value.
 */
#include "QtDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

void QtMessageBoxes::inform(const QString& title, const QString& text, Icon icon)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(icon == Icon::Information ? QMessageBox::Information
                : icon == Icon::Warning   ? QMessageBox::Warning
                                          : QMessageBox::Critical);
    box.setStandardButtons(QMessageBox::Ok);
    // An alarm's message must not hide behind other windows.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

MessageBoxes::Answer QtMessageBoxes::ask(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape or the window's close button counts as No, the box's reject button; Enter gives Yes,
    // the default.
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

QString QtFileDialogs::getOpenFileName(QWidget* parent, const QString& title, const QString& initialPath,
                                       const QString& filter)
{
    // A cancelled dialog gives a null string, so an empty result means no file was chosen.
    return QFileDialog::getOpenFileName(parent, title, initialPath, filter);
}
