#pragma once

#include <QString>

class QWidget;

// The wizard's message boxes and its one file dialog, behind one interface so tests can answer
// them.
class OrderMessageBoxes
{
public:
    enum class Answer { Yes, No };
    enum class Choice { Ok, SaveAsPdf };

    virtual ~OrderMessageBoxes() = default;
    // Yes/No question with the information icon; Yes is the default button.
    virtual Answer ask(QWidget* parent, const QString& title, const QString& text) = 0;
    // A warning with OK (the default) and "Save as PDF", which keeps the form as a file instead.
    virtual Choice warn(QWidget* parent, const QString& title, const QString& text) = 0;
    // A save-file dialog for a PDF file, opened on suggested; empty when the buyer cancels.
    virtual QString chooseSaveFile(QWidget* parent, const QString& suggested) = 0;
};

// QMessageBox and QFileDialog behind OrderMessageBoxes. A warning also goes to standard error, so
// a failed print leaves a line in the session's log.
class QtOrderMessageBoxes final : public OrderMessageBoxes
{
public:
    Answer ask(QWidget* parent, const QString& title, const QString& text) override;
    Choice warn(QWidget* parent, const QString& title, const QString& text) override;
    QString chooseSaveFile(QWidget* parent, const QString& suggested) override;
};
