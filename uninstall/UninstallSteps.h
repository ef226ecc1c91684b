#pragma once

#include <string>
#include <utility>
#include <vector>

// The removal of Tellora 2.0, written once for both builds: the Win32 build runs it on the real
// registry and Windows directory, the Linux build on the Wine prefix where 2.0 would live. Plain
// standard C++ only, so the Windows cross build needs nothing else.

inline constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tellora";
inline constexpr const char* kUninstallKeyName =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tellora";
inline constexpr unsigned kWindowsDirectoryBufferSize = 255;
inline constexpr const char* kRelativeFiles[] = {
    "tellora.exe",
    "tellora.ini",
    "inf\\tellora.inf",
    "STARTM~1\\PROGRAMS\\STARTUP\\TELLOR~1.LNK",
    "STARTM~1\\PROGRAMS\\ACCESS~1\\TELLOR~1.LNK",
};
// The two shortcut files, as they are named inside their folders, and the folders of the table.
inline constexpr const char* kShortcutName = "TELLOR~1.LNK";
enum class StartMenuFolder { StartUp, Accessories };

inline constexpr const char* kMessageTitle = "Tellora 2.0 Uninstall Utility";
inline constexpr const char* kSuccessText = "Tellora 2.0 has successfully been removed from your system.";
inline constexpr const char* kLeftIntro =
    "Tellora 2.0 could not be removed completely. These parts of it are still on your system:";

// What one removal found. Absent and Removed both leave nothing behind.
struct StepResult
{
    enum class State { Removed, Absent, Left };
    State state = State::Absent;
    std::string what; // how to name what is left; empty: the name the step was given
    std::string why;  // why it is left, as a sentence

    static StepResult removed() { return {State::Removed, {}, {}}; }
    static StepResult absent() { return {State::Absent, {}, {}}; }
    static StepResult left(std::string why, std::string what = {})
    {
        return {State::Left, std::move(what), std::move(why)};
    }
};

enum class MessageIcon { Information, Warning };

// The three platform operations the removal needs.
class UninstallBackend
{
public:
    virtual ~UninstallBackend() = default;
    // Deletes the key below HKEY_LOCAL_MACHINE.
    virtual StepResult deleteMachineKey(const std::string& path) = 0;
    // Writes the Windows directory into buffer (size characters) as GetWindowsDirectoryA does:
    // returns the count written without the NUL, the size needed when it does not fit, 0 on failure.
    virtual unsigned getWindowsDirectory(char* buffer, unsigned size) = 0;
    // Deletes one file named by its full Windows path; never a folder.
    virtual StepResult deleteFile(const std::string& path) = 0;
    // Other folders, as full Windows paths, where this system keeps the Start menu's StartUp or
    // Accessories folder (all users' and each user's); the shortcut is looked for in each.
    virtual std::vector<std::string> startMenuFolders(StartMenuFolder) { return {}; }
};

// Shows the closing message and returns when the user has pressed OK.
class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    virtual void showMessage(const std::string& text, const std::string& title, MessageIcon icon) = 0;
};

struct LeftItem
{
    std::string what;
    std::string why;
};

struct UninstallReport
{
    std::string windowsDirectory;       // as used, ending in a backslash; empty when unknown
    std::vector<std::string> filesTried; // full paths, in the order they were deleted
    std::vector<LeftItem> left;
    std::string message;
    MessageIcon icon = MessageIcon::Information;
};

// Deletes the key, then the five files, then the two shortcuts in every other Start menu folder
// the backend names, then shows the message: the success text when nothing of 2.0 is left (missing
// items count as removed), else a text naming what is left and why.
UninstallReport runUninstall(UninstallBackend& backend, MessagePresenter& presenter);

std::string leftMessage(const std::vector<LeftItem>& left);
