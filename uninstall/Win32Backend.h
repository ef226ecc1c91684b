#pragma once

#include "UninstallSteps.h"

// The removal on Windows itself: the ANSI registry, directory and file calls of kernel32 and
// advapi32, the shell's folder lookup, and MessageBoxA for the closing message.
class Win32Backend final : public UninstallBackend
{
public:
    StepResult deleteMachineKey(const std::string& path) override;
    unsigned getWindowsDirectory(char* buffer, unsigned size) override;
    StepResult deleteFile(const std::string& path) override;
    // The all-users and the user's own folders, as SHGetFolderPathA names them.
    std::vector<std::string> startMenuFolders(StartMenuFolder folder) override;
};

class Win32MessagePresenter final : public MessagePresenter
{
public:
    void showMessage(const std::string& text, const std::string& title, MessageIcon icon) override;
};
