/*
 * Resolves a path that may contain 8.3 names by walking it from the drive root and asking a
 * FolderReader what exists. Each component that is not found directly is compared with the
 * folder's entries, first by name and then by the alias computed for each entry. The walk ends as
 * Missing or Unclear at the first component it cannot settle, so Found means that every component
 * was matched.
 */
#include "ShortNames.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool isShortNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u > 127)
        return false;
    // Space and dot are not in the set, so a name with a space fails as a short name and a dot
    // counts only as the separator.
    return std::isalnum(u) || std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Splits at the first dot, so a second dot lands in the extension and is refused there: "a.b.c"
// gives the extension "b.c", which fails on its dot. A trailing dot is refused too.
bool isValidShortName(const std::string& name)
{
    const std::size_t dot = name.find('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3 ||
        (dot != std::string::npos && extension.empty()))
        return false;
    return std::all_of(base.begin(), base.end(), isShortNameChar) &&
           std::all_of(extension.begin(), extension.end(), isShortNameChar);
}

// Works byte by byte, so a character stored as two UTF-8 bytes becomes two underscores.
std::string shortNameChars(const std::string& text)
{
    std::string result;
    for (const char c : text)
        result += isShortNameChar(c) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '_';
    return result;
}

bool sameName(const std::string& a, const std::string& b)
{
    // The sizes are compared first because this form of std::equal does not check where b ends.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// "My.Long File.html" loses its space, splits at the last dot into "My.LongFile" and "htm", drops
// the remaining dot and becomes "MYLONG~1.HTM".
std::string shortNameAliasOf(const std::string& longName)
{
    if (isValidShortName(longName))
        return {};
    std::string name;
    for (const char c : longName) {
        if (c != ' ')
            name += c;
    }
    // Leading dots go first, so that ".profile" is read as a base name and not as an extension. A
    // name made only of dots becomes empty and gets no alias.
    name.erase(0,
               name.find_first_not_of('.') == std::string::npos ? name.size() : name.find_first_not_of('.'));
    const std::size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1, 3);
    base.erase(std::remove(base.begin(), base.end(), '.'), base.end());
    if (base.empty())
        return {};
    std::string alias = shortNameChars(base.substr(0, 6)) + "~1";
    if (!extension.empty())
        alias += "." + shortNameChars(extension);
    return alias;
}

ShortNameLookup lookUpShortNames(const std::string& path, FolderReader& reader)
{
    ShortNameLookup lookup;
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) {
        lookup.state = ShortNameLookup::State::Unclear;
        lookup.reason = "The path does not name a drive.";
        return lookup;
    }
    std::vector<std::string> components;
    for (std::size_t start = 2; start < path.size();) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        // Doubled or trailing backslashes yield no component.
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    std::string current = path.substr(0, 2) + "\\";
    for (const std::string& component : components) {
        // The state is still Missing here, its default, so the early return needs no reason text.
        if (reader.kind(current) != FolderReader::Kind::Folder)
            return lookup; // a folder on the way is missing or is not a folder
        if (component == "." || component == ".." || component.find('/') != std::string::npos) {
            lookup.state = ShortNameLookup::State::Unclear;
            lookup.reason = "The path has a part that cannot be looked up: \"" + component + "\".";
            return lookup;
        }
        // Only the drive root "C:\" already ends in a backslash; deeper folders need one added.
        const std::string folder = current.back() == '\\' ? current : current + "\\";
        std::string next = folder + component;
        if (reader.kind(next) == FolderReader::Kind::None) {
            std::vector<std::string> entries;
            if (!reader.list(current, entries)) {
                lookup.state = ShortNameLookup::State::Unclear;
                lookup.path = current;
                lookup.reason = "The folder " + current + " cannot be read.";
                return lookup;
            }
            std::vector<std::string> matches;
            for (const std::string& entry : entries) {
                if (sameName(entry, component))
                    matches.push_back(entry);
            }
            // Aliases are tried only when no entry has the name itself, so an entry really called
            // "startm~1" wins over "Start Menu".
            if (matches.empty()) {
                for (const std::string& entry : entries) {
                    if (sameName(shortNameAliasOf(entry), component))
                        matches.push_back(entry);
                }
            }
            if (matches.empty())
                return lookup;
            // "Start Menu" and "Start Manager" both give "STARTM~1", and the tail alone cannot
            // tell which one was meant.
            if (matches.size() > 1) {
                std::string names;
                for (const std::string& match : matches)
                    names += (names.empty() ? "\"" : ", \"") + match + "\"";
                lookup.state = ShortNameLookup::State::Unclear;
                lookup.path = current;
                lookup.reason = "\"" + component + "\" in " + current + " could mean any of " + names +
                                ", so none was removed.";
                return lookup;
            }
            // Continues with the entry's real name, since the next kind and list calls need a path
            // the reader knows.
            next = folder + matches.front();
        }
        current = next;
    }
    lookup.state = ShortNameLookup::State::Found;
    lookup.path = current;
    return lookup;
}
