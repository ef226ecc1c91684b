#include "Win32Backend.h"

#include <windows.h>

namespace {

// The system's own sentence for an error code, without its line break.
std::string errorText(DWORD code)
{
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length ? std::string(buffer, length) : "Error " + std::to_string(code) + ".";
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

StepResult Win32Backend::deleteMachineKey(const std::string& path)
{
    const LONG status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
    if (status == ERROR_SUCCESS)
        return StepResult::removed();
    if (status == ERROR_FILE_NOT_FOUND)
        return StepResult::absent();
    return StepResult::left(errorText(static_cast<DWORD>(status)));
}

unsigned Win32Backend::getWindowsDirectory(char* buffer, unsigned size)
{
    return GetWindowsDirectoryA(buffer, size);
}

StepResult Win32Backend::deleteFile(const std::string& path)
{
    if (DeleteFileA(path.c_str()))
        return StepResult::removed();
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return StepResult::absent();
    return StepResult::left(errorText(error));
}

void Win32MessagePresenter::showMessage(const std::string& text, const std::string& title, MessageIcon icon)
{
    const UINT type = MB_OK | (icon == MessageIcon::Information ? MB_ICONINFORMATION : MB_ICONWARNING);
    MessageBoxA(nullptr, text.c_str(), title.c_str(), type);
}
