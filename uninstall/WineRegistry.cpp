/*
 * Cuts whole key sections out of a Wine registry text in a single pass over its lines. Each header
 * line is decoded into a plain key path and compared with the wanted keys, and the answer decides
 * whether that line and those after it are copied until the next header. Kept lines are copied as
 * raw bytes, never re-encoded from the decoded key.
 */
#include "WineRegistry.h"

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isKeyOrBelow(const QString& key, const QString& target)
{
    if (key.compare(target, Qt::CaseInsensitive) == 0)
        return true;
    // The backslash at the boundary keeps similar names apart: with the target "A\Tellora",
    // "A\Tellora\Sub" matches but "A\Tellora2" does not.
    return key.size() > target.size() && key.at(target.size()) == u'\\' &&
           key.left(target.size()).compare(target, Qt::CaseInsensitive) == 0;
}

} // namespace

QString wineRegistryKeyOfHeader(QByteArrayView line)
{
    if (line.isEmpty() || line.front() != '[')
        return {};
    // Wine escapes backslashes, brackets and control characters with a backslash, and characters
    // beyond ASCII as \x followed by hex digits.
    QString key;
    // Ordinary bytes are gathered and decoded together, because decoding them singly would break a
    // UTF-8 character that spans several bytes.
    QByteArray plain;
    const auto flushPlain = [&] {
        key += QString::fromUtf8(plain);
        plain.clear();
    };
    for (qsizetype i = 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ']') {
            flushPlain();
            return key;
        }
        if (c != '\\' || i + 1 >= line.size()) {
            plain += c;
            continue;
        }
        const char next = line[++i];
        if (next == 'x' && i + 1 < line.size() && hexValue(line[i + 1]) >= 0) {
            uint code = 0;
            int digits = 0;
            // Reads at most four digits, one UTF-16 unit: "\x00e9a" gives "é" from 00e9, and the
            // "a" is then ordinary text. An x without a hex digit after it is taken literally.
            while (digits < 4 && i + 1 < line.size() && hexValue(line[i + 1]) >= 0) {
                code = code * 16 + static_cast<uint>(hexValue(line[++i]));
                ++digits;
            }
            // Text gathered so far must be added first, or it would end up behind the escaped
            // character.
            flushPlain();
            key += QChar(static_cast<char16_t>(code));
        } else {
            plain += next;
        }
    }
    return {}; // no closing bracket: not a header
}

WineRegistryEdit removeWineRegistryKeys(const QByteArray& file, const QStringList& keyPaths)
{
    WineRegistryEdit edit;
    edit.content.reserve(file.size());
    bool dropping = false;
    qsizetype start = 0;
    while (start < file.size()) {
        qsizetype end = file.indexOf('\n', start);
        // The line keeps its newline, and a last line without one runs to the end of the file, so
        // copied lines reproduce the input exactly.
        end = end < 0 ? file.size() : end + 1;
        const QByteArrayView line(file.constData() + start, end - start);
        if (!line.isEmpty() && line.front() == '[') {
            const QString key = wineRegistryKeyOfHeader(line);
            // Reset at each line that starts with a bracket, even one that cannot be decoded, so
            // removal never runs past the section that matched.
            dropping = false;
            if (!key.isEmpty()) {
                for (const QString& target : keyPaths) {
                    if (isKeyOrBelow(key, target)) {
                        dropping = true;
                        ++edit.removedSections;
                        // Stops at the first matching target, so a section covered by two of them
                        // is counted once.
                        break;
                    }
                }
            }
        }
        if (!dropping)
            edit.content.append(line);
        start = end;
    }
    return edit;
}
