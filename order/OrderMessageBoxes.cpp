/*
 * Runs modal Qt dialogs and turns the outcome of each into the plain value its caller works with,
 * so no Qt button code leaves this code.
 */
#include "OrderMessageBoxes.h"

#include "WizardTexts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

OrderMessageBoxes::Answer QtOrderMessageBoxes::ask(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Esc or closing the box counts as No, because Qt takes the single No button as the escape
    // button.
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

OrderMessageBoxes::Choice QtOrderMessageBoxes::warn(QWidget* parent, const QString& title, const QString& text)
{
    std::fprintf(stderr, "tlorder: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    QMessageBox box(parent);
    box.setWindowTitle(title);
    // Characters such as < in the text are shown as they are instead of being taken for rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(WizardText::SaveAsPdfHint);
    box.setIcon(QMessageBox::Warning);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    QPushButton* save = box.addButton(WizardText::SaveAsPdf, QMessageBox::ActionRole);
    box.setDefaultButton(ok);
    // Neither button has a reject role, so without this Qt would find no escape button and ignore
    // Esc.
    box.setEscapeButton(ok);
    box.exec();
    return box.clickedButton() == save ? Choice::SaveAsPdf : Choice::Ok;
}

QString QtOrderMessageBoxes::chooseSaveFile(QWidget* parent, const QString& suggested)
{
    return QFileDialog::getSaveFileName(parent, WizardText::SaveAsPdfTitle, suggested, WizardText::PdfFilter);
}
