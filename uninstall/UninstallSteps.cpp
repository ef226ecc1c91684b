#include "UninstallSteps.h"

UninstallReport runUninstall(UninstallBackend& backend, MessagePresenter& presenter)
{
    UninstallReport report;
    const auto keep = [&report](const std::string& name, const StepResult& result) {
        if (result.state == StepResult::State::Left)
            report.left.push_back({result.what.empty() ? name : result.what, result.why});
    };

    keep(kUninstallKeyName, backend.deleteMachineKey(kUninstallKey));

    std::string buffer(kWindowsDirectoryBufferSize, '\0');
    const unsigned count = backend.getWindowsDirectory(buffer.data(), kWindowsDirectoryBufferSize);
    if (count == 0 || count >= kWindowsDirectoryBufferSize) {
        // Without the Windows directory the files cannot be found; guessing a place (the root of
        // the current drive) could delete someone else's files, so nothing is deleted.
        report.left.push_back({"The program, settings and shortcut files of Tellora 2.0",
                               "The Windows directory could not be found."});
    } else {
        std::string directory = buffer.substr(0, count);
        if (directory.empty() || directory.back() != '\\')
            directory += '\\';
        report.windowsDirectory = directory;
        for (const char* relative : kRelativeFiles) {
            const std::string path = directory + relative;
            report.filesTried.push_back(path);
            keep(path, backend.deleteFile(path));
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
    for (const LeftItem& item : left)
        text += "\n" + item.what + "\n    " + item.why + "\n";
    return text;
}
