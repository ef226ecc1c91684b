#pragma once

#include <QString>

class QWidget;

// The wizard's two message boxes, behind one interface so tests can answer them.
class OrderMessageBoxes
{
public:
    enum class Answer { Yes, No };

    virtual ~OrderMessageBoxes() = default;
    // Yes/No question with the information icon; Yes is the default button.
    virtual Answer ask(QWidget* parent, const QString& title, const QString& text) = 0;
    // A warning with one OK button.
    virtual void warn(QWidget* parent, const QString& title, const QString& text) = 0;
};

// QMessageBox behind OrderMessageBoxes.
class QtOrderMessageBoxes final : public OrderMessageBoxes
{
public:
    Answer ask(QWidget* parent, const QString& title, const QString& text) override;
    void warn(QWidget* parent, const QString& title, const QString& text) override;
};
