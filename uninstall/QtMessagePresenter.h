#pragma once

#include "UninstallSteps.h"

// The closing message as a QMessageBox with one OK button.
class QtMessagePresenter final : public MessagePresenter
{
public:
    void showMessage(const std::string& text, const std::string& title, MessageIcon icon) override;
};
