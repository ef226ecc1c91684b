#pragma once

#include <QString>

class QWidget;

// The open-file dialog. filter is in Qt's form: "Sounds (*.wav *.WAV);;All Files (*)".
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;
    // Returns the chosen existing file's full path, or the empty text when the user cancelled.
    virtual QString getOpenFileName(QWidget* parent, const QString& title, const QString& initialPath,
                                    const QString& filter) = 0;
};
