/*
 * Removes the program's registry key, files and shortcuts through the backend, then tells the user
 * the outcome through the presenter. A step that leaves something behind does not stop the later
 * ones; it adds an entry to the report, and whether that list is empty decides the closing text
 * and icon. The same report is returned to the caller.
 */
#include "UninstallSteps.h"

#include <algorithm>
#include <cctype>

namespace {

// Compares text only, ignoring case; two different spellings of one place, such as a short and a
// long name, count as different.
bool samePath(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

UninstallReport runUninstall(UninstallBackend& backend, MessagePresenter& presenter)
{
    UninstallReport report;
    // Only the Left state is recorded. The backend may name the item itself in what; otherwise the
    // name passed in is used.
    const auto keep = [&report](const std::string& name, const StepResult& result) {
        if (result.state == StepResult::State::Left)
            report.left.push_back({result.what.empty() ? name : result.what, result.why});
    };

    // The key does not depend on the Windows directory, so it is handled before that lookup can
    // fail.
    keep(kUninstallKeyName, backend.deleteMachineKey(kUninstallKey));

    std::string buffer(kWindowsDirectoryBufferSize, '\0');
    const unsigned count = backend.getWindowsDirectory(buffer.data(), kWindowsDirectoryBufferSize);
    if (count == 0 || count >= kWindowsDirectoryBufferSize) {
        // Without the Windows directory the files cannot be found; guessing a place (the root of
        // the current drive) could delete someone else's files, so nothing is deleted.
        report.left.push_back({"The program, settings and shortcut files of Tellora 2.0",
                               "The Windows directory could not be found."});
    } else {
        // Cuts the buffer to the reported length, dropping the unused null characters that would
        // otherwise end up inside every path.
        std::string directory = buffer.substr(0, count);
        // "C:\WINDOWS" gains a backslash, while a root such as "C:\" keeps its own.
        if (directory.empty() || directory.back() != '\\')
            directory += '\\';
        report.windowsDirectory = directory;
        for (const char* relative : kRelativeFiles) {
            const std::string path = directory + relative;
            report.filesTried.push_back(path);
            keep(path, backend.deleteFile(path));
        }
        // An installer puts its shortcuts in the Start menu of the system it runs on, which is
        // not always the one inside the Windows directory.
        for (const StartMenuFolder folder : {StartMenuFolder::StartUp, StartMenuFolder::Accessories}) {
            for (std::string place : backend.startMenuFolders(folder)) {
                if (place.empty())
                    continue;
                if (place.back() != '\\')
                    place += '\\';
                const std::string path = place + kShortcutName;
                // The Start menu is often inside the Windows directory, so its shortcut may have
                // been handled above. Skipping it avoids a second delete and a second entry in the
                // report.
                if (std::any_of(report.filesTried.begin(), report.filesTried.end(),
                                [&path](const std::string& tried) { return samePath(tried, path); }))
                    continue;
                report.filesTried.push_back(path);
                keep(path, backend.deleteFile(path));
            }
        }
    }

    if (report.left.empty()) {
        report.message = kSuccessText;
        report.icon = MessageIcon::Information;
    } else {
        report.message = leftMessage(report.left);
        report.icon = MessageIcon::Warning;
    }
    presenter.showMessage(report.message, kMessageTitle, report.icon);
    return report;
}

std::string leftMessage(const std::vector<LeftItem>& left)
{
    std::string text = kLeftIntro;
    text += '\n';
    // Each item starts with a line break after the previous one's, which leaves a blank line
    // between them, and the reason is indented below its item.
    for (const LeftItem& item : left)
        text += "\n" + item.what + "\n    " + item.why + "\n";
    return text;
}
