#pragma once

#include <QDialog>

class Shell;

// The About window: side picture with the program's icon, product name and version, and the
// button that starts the order wizard beside the program.
class frmAbout final : public QDialog
{
    Q_OBJECT
public:
    frmAbout(Shell& shell, QString programDir);

    void btnOk_Click();
    void btnOrder_Click();

private:
    Shell& m_shell;
    QString m_programDir;
};
