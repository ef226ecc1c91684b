#pragma once

#include <QString>

class QWidget;

// Message boxes shown by the program. Each call is modal and returns when the user has closed the
// box; a nested event loop keeps timers and tray clicks running meanwhile.
class MessageBoxes
{
public:
    enum class Icon { Information, Warning, Critical };
    enum class Answer { Ok, Yes, No };

    virtual ~MessageBoxes() = default;
    // A box with one OK button, kept above all other windows.
    virtual void inform(const QString& title, const QString& text, Icon icon = Icon::Information) = 0;
    // A Yes/No question; Yes is the default button.
    virtual Answer ask(QWidget* parent, const QString& title, const QString& text) = 0;
};

// A window title that shows as written: Qt takes "[*]" in a title for the unsaved-changes mark.
inline QString literalWindowTitle(const QString& title)
{
    QString shown = title;
    return shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}
