#pragma once

#include <string>
#include <vector>

// Windows paths written in 8.3 short names, followed where the system does not know those names
// itself. Wine makes its short names from a hash of the long name ("Start Menu" -> "STAR~DZT"),
// so "STARTM~1" leads nowhere there although the folder exists. Plain standard C++ for the
// Windows build.

// The Windows 95 short-name alias with the numeric tail ~1 ("Start Menu" -> "STARTM~1"); empty
// when the name is already a valid 8.3 name or has no letters left to build one from. A character
// beyond ASCII becomes one "_", whether spelt in UTF-8 or as a byte of a code page ("Über.txt" ->
// "_BER~1.TXT").
std::string shortNameAliasOf(const std::string& longName);

// What a path names on the file system being searched.
class FolderReader
{
public:
    enum class Kind { None, File, Folder };
    virtual ~FolderReader() = default;
    virtual Kind kind(const std::string& path) = 0;
    // The names in a folder; false when it cannot be read.
    virtual bool list(const std::string& folder, std::vector<std::string>& names) = 0;
    // Whether two names are one to the file system; by default ASCII letters match in either case.
    virtual bool sameName(const std::string& a, const std::string& b) const;
};

struct ShortNameLookup
{
    enum class State { Found, Missing, Unclear };
    State state = State::Missing;
    std::string path;   // Found: the path with every component as the folder names it
    std::string reason; // Unclear: why the entry cannot be told
};

// Follows "C:\a\b" one component at a time from the drive: the name itself when it exists, else
// the one entry that matches without regard to case, else the one entry whose ~1 alias it is. Two
// or more candidates are never guessed between.
ShortNameLookup lookUpShortNames(const std::string& path, FolderReader& reader);

// The same walk from root, a folder as the reader names it, through components joined by
// separator: a Wine prefix's drive folder on Linux, or a drive's root on Windows. Found and Unclear
// paths are in the reader's form.
ShortNameLookup followShortNames(const std::string& root, const std::vector<std::string>& components,
                                 char separator, FolderReader& reader);

// The non-empty components of a Windows path after its drive ("\a\\b" -> a, b).
std::vector<std::string> windowsPathComponents(const std::string& path);
