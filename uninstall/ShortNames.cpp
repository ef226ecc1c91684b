/*
 * Walks a Windows path one component at a time through a FolderReader and builds the path as the
 * folders spell it. lookUpShortNames takes off the drive, splits the rest and hands over to
 * followShortNames, which tries the exact name, then a listing compared with sameName, then the
 * alias computed for each listed entry. The walk stops at the first component it cannot settle:
 * Missing when nothing fits, Unclear when the answer cannot be told.
 */
#include "ShortNames.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool isShortNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Bytes beyond ASCII are refused before isalnum sees them, since a locale could count them as
    // letters.
    if (u > 127)
        return false;
    return std::isalnum(u) || std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool isValidShortName(const std::string& name)
{
    // The split is at the first dot, so a second one lands in the extension, where it is not an
    // allowed character: "a.b.c" is refused. Lowercase passes, so "tellora.exe" counts as valid.
    const std::size_t dot = name.find('.');
    const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3 ||
        (dot != std::string::npos && extension.empty()))
        return false;
    return std::all_of(base.begin(), base.end(), isShortNameChar) &&
           std::all_of(extension.begin(), extension.end(), isShortNameChar);
}

// A name cut into its characters: one byte each, or a whole UTF-8 sequence (as Linux and Wine
// spell names), so "Über" is four characters whichever way it was spelt.
std::vector<std::string> charactersOf(const std::string& text)
{
    std::vector<std::string> characters;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the expected length. 0x80 to 0xC1 never start a valid sequence and
        // count as single bytes; values above 0xF4 fall into the three-byte case here and are set
        // back to 1 below.
        std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 1;
        if (lead > 0xF4)
            length = 1;
        for (std::size_t i = 1; i < length; ++i) {
            // Each following byte must look like 10xxxxxx. "Ü" as C3 9C stays one character of two
            // bytes, while a code page's DC before "b" (62) fails the test and is taken alone, so
            // both spellings give one "_".
            if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
                length = 1; // not UTF-8: a byte of the system's code page
                break;
            }
        }
        characters.push_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

// Uppercase, and any character a short name cannot hold becomes one "_"; at most limit characters.
std::string shortNameChars(const std::vector<std::string>& characters, std::size_t limit)
{
    std::string result;
    // The limit counts characters, not bytes, so a multi-byte letter uses up one place.
    for (std::size_t i = 0; i < characters.size() && i < limit; ++i) {
        const std::string& c = characters[i];
        result += c.size() == 1 && isShortNameChar(c[0]) ? static_cast<char>(std::toupper(static_cast<unsigned char>(c[0])))
                                                          : '_';
    }
    return result;
}

} // namespace

bool FolderReader::sameName(const std::string& a, const std::string& b) const
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts matter too: tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string shortNameAliasOf(const std::string& longName)
{
    // An empty result means there is no separate alias, and followShortNames relies on it matching
    // no component.
    if (isValidShortName(longName))
        return {};
    std::string name;
    for (const char c : longName) {
        if (c != ' ')
            name += c;
    }
    // Leading dots go first, so ".profile" yields "PROFIL~1" and not an empty base. For a name of
    // dots alone the search returns npos, which min turns into the full length, and everything is
    // erased.
    name.erase(0, std::min(name.find_first_not_of('.'), name.size()));
    // Here the last dot counts, and the others are dropped from the base: "a.b.html" becomes base
    // "ab" and extension "html", giving "AB~1.HTM".
    const std::size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    base.erase(std::remove(base.begin(), base.end(), '.'), base.end());
    if (base.empty())
        return {};
    std::string alias = shortNameChars(charactersOf(base), 6) + "~1";
    if (!extension.empty())
        alias += "." + shortNameChars(charactersOf(extension), 3);
    return alias;
}

ShortNameLookup lookUpShortNames(const std::string& path, FolderReader& reader)
{
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) {
        ShortNameLookup lookup;
        lookup.state = ShortNameLookup::State::Unclear;
        lookup.reason = "The path does not name a drive.";
        return lookup;
    }
    // The root keeps its backslash, so "C:\a\b" is walked as "C:\" with a and b.
    return followShortNames(path.substr(0, 2) + "\\", windowsPathComponents(path.substr(2)), '\\', reader);
}

std::vector<std::string> windowsPathComponents(const std::string& path)
{
    std::vector<std::string> components;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        // Empty pieces from leading, doubled or trailing backslashes are skipped.
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

ShortNameLookup followShortNames(const std::string& root, const std::vector<std::string>& components,
                                 char separator, FolderReader& reader)
{
    ShortNameLookup lookup;
    std::string current = root;
    for (const std::string& component : components) {
        // Checked before each step down, so everything but the last component has to be a folder.
        // The last may be of any kind, and with no components root comes back as Found without the
        // reader being asked.
        if (reader.kind(current) != FolderReader::Kind::Folder)
            return lookup; // a folder on the way is missing or is not a folder
        // These would move the walk somewhere other than one entry below the current folder; a "/"
        // would do so on Linux, where it separates folders.
        if (component == "." || component == ".." || component.find('/') != std::string::npos) {
            lookup.state = ShortNameLookup::State::Unclear;
            lookup.reason = "The path has a part that cannot be looked up: \"" + component + "\".";
            return lookup;
        }
        // A root such as "C:\" already ends in the separator and must not get a second one.
        const std::string folder = current.back() == separator ? current : current + separator;
        std::string next = folder + component;
        // The folder is listed only when the exact name is not there, so an exact hit wins over
        // entries that differ in case.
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
                if (reader.sameName(entry, component))
                    matches.push_back(entry);
            }
            // Aliases are tried only when no real name matches, so an entry actually called
            // "STARTM~1" is preferred to "Start Menu", whose alias is the same.
            if (matches.empty()) {
                for (const std::string& entry : entries) {
                    if (reader.sameName(shortNameAliasOf(entry), component))
                        matches.push_back(entry);
                }
            }
            if (matches.empty())
                return lookup;
            // "Start Menu" and "Start Menus" both give "STARTM~1". The caller may delete what is
            // found, so the candidates are listed in the reason instead of one being picked.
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
            // The entry's own spelling replaces the component, so the next step and the final path
            // use names that exist.
            next = folder + matches.front();
        }
        current = next;
    }
    lookup.state = ShortNameLookup::State::Found;
    lookup.path = current;
    return lookup;
}
