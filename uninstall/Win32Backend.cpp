/*
 * Carries out the removal steps with direct Windows calls and turns each outcome into removed,
 * absent, or left with a reason. A failed key deletion is explained by its subkeys if it has some,
 * otherwise by the system's own error sentence. A file is deleted by the name given. Only when
 * that name leads nowhere does the short-name lookup resolve it, reading folders through a small
 * adapter over the Win32 file calls, and the resolved path is then tried. Nothing is remembered
 * between calls.
 */
#include "Win32Backend.h"

#include "ShortNames.h"

#include <windows.h>
#include <shlobj.h>

namespace {

// The system's own sentence for an error code, without its line break.
std::string errorText(DWORD code)
{
    char* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text itself and stores its
    // address in buffer, hence the cast and the LocalFree below. FORMAT_MESSAGE_IGNORE_INSERTS
    // keeps placeholders such as %1 as plain text, since no arguments are passed for them.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    // A code without a system text still gives a sentence: 1234 would become "Error 1234."
    std::string text = length ? std::string(buffer, length) : "Error " + std::to_string(code) + ".";
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Returns false also when the key cannot be opened or queried, so the caller then reports the
// original error instead of claiming subkeys it has not seen.
bool hasSubkeys(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD subkeys = 0;
    const bool read = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return read && subkeys > 0;
}

class Win32FolderReader final : public FolderReader
{
public:
    Kind kind(const std::string& path) override
    {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return Kind::None;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
    }

    bool list(const std::string& folder, std::vector<std::string>& names) override
    {
        // The folder must not be empty, because its last character is read. "C:\" becomes "C:\*"
        // and "C:\inf" becomes "C:\inf\*".
        const std::string pattern = folder + (folder.back() == '\\' ? "*" : "\\*");
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(pattern.c_str(), &found);
        // A search that matches nothing, as in an empty drive root, which has no "." entry, is a
        // folder read successfully with no names. Other errors mean the folder could not be read.
        if (search == INVALID_HANDLE_VALUE)
            return GetLastError() == ERROR_FILE_NOT_FOUND;
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..")
                names.push_back(name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
        return true;
    }
};

std::string folderPath(int csidl)
{
    char buffer[MAX_PATH] = {};
    if (SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK)
        return {};
    return buffer;
}

} // namespace

StepResult Win32Backend::deleteMachineKey(const std::string& path)
{
    const LONG status = RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
    if (status == ERROR_SUCCESS)
        return StepResult::removed();
    if (status == ERROR_FILE_NOT_FOUND)
        return StepResult::absent();
    // Windows NT deletes only a key with nothing below it and then says "Access is denied".
    if (hasSubkeys(path))
        return StepResult::left("The key has subkeys (other keys inside it), and Windows removes a key only when it "
                                "is empty, so the key was left as it was.");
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
    // The code is fetched straight after the failed call, since a later Win32 call may overwrite
    // it.
    const DWORD error = GetLastError();
    // Only these two codes say that the name led nowhere and are worth a lookup. Others, such as
    // access denied or a sharing violation, are reported at once.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        return StepResult::left(errorText(error));

    // The short names may not be this system's own (Wine makes its own from a hash): follow them
    // through the long names they stand for.
    Win32FolderReader reader;
    const ShortNameLookup lookup = lookUpShortNames(path, reader);
    if (lookup.state == ShortNameLookup::State::Missing)
        return StepResult::absent();
    if (lookup.state == ShortNameLookup::State::Unclear)
        return StepResult::left(lookup.reason);
    // Tested before deleting because DeleteFileA refuses a folder with a general access error,
    // which would tell the user less than this sentence.
    if (reader.kind(lookup.path) == FolderReader::Kind::Folder)
        return StepResult::left("It is a folder, and only files are removed.", lookup.path);
    if (DeleteFileA(lookup.path.c_str()))
        return StepResult::removed();
    const DWORD again = GetLastError();
    // The file can vanish between the lookup and this second attempt, and then nothing is left to
    // report.
    if (again == ERROR_FILE_NOT_FOUND || again == ERROR_PATH_NOT_FOUND)
        return StepResult::absent();
    return StepResult::left(errorText(again), lookup.path);
}

std::vector<std::string> Win32Backend::startMenuFolders(StartMenuFolder folder)
{
    std::vector<std::string> folders;
    if (folder == StartMenuFolder::StartUp) {
        // A folder the shell cannot name stays in the list as an empty string, so the list has two
        // entries in either branch.
        folders = {folderPath(CSIDL_COMMON_STARTUP), folderPath(CSIDL_STARTUP)};
    } else {
        for (const int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}) {
            const std::string programs = folderPath(csidl);
            // The empty result is passed on unchanged. Appending to it would give "\Accessories",
            // a path at the root of the current drive.
            folders.push_back(programs.empty() ? programs : programs + "\\Accessories");
        }
    }
    return folders;
}

void Win32MessagePresenter::showMessage(const std::string& text, const std::string& title, MessageIcon icon)
{
    const UINT type = MB_OK | (icon == MessageIcon::Information ? MB_ICONINFORMATION : MB_ICONWARNING);
    MessageBoxA(nullptr, text.c_str(), title.c_str(), type);
}
