/*
 * Shows the uninstaller's message in a modal box and returns once the user has closed it.
 */
#include "QtMessagePresenter.h"

#include <QMessageBox>

void QtMessagePresenter::showMessage(const std::string& text, const std::string& title, MessageIcon icon)
{
    QMessageBox box(icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::Warning,
                    QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}
