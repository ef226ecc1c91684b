#pragma once

#include "uninstall/UninstallSteps.h"

#include <vector>

// Stands in for the message box: records each message and answers OK at once.
class RecordingPresenter final : public MessagePresenter
{
public:
    struct Shown
    {
        std::string text;
        std::string title;
        MessageIcon icon;
    };

    void showMessage(const std::string& text, const std::string& title, MessageIcon icon) override
    {
        shown.push_back({text, title, icon});
    }

    std::vector<Shown> shown;
};
