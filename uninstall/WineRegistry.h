#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Wine's registry files (system.reg) are text: a header line "[Key\\Path] <mtime>" opens each key's
// section, which runs to the next header line. Keys are named relative to the file's root.

// The key path of a header line (unescaped, single backslashes), or an empty string when the line
// is not a section header.
QString wineRegistryKeyOfHeader(QByteArrayView line);

struct WineRegistryEdit
{
    QByteArray content;  // the file without the removed sections, every other byte as it was
    int removedSections = 0;
};

// Removes the sections of each key in keyPaths and of every key below them. Names are compared
// without regard to case.
WineRegistryEdit removeWineRegistryKeys(const QByteArray& file, const QStringList& keyPaths);
