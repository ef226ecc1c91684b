#pragma once

#include <QString>
#include <QStringList>

// The Windows 95 short-name alias with the numeric tail ~1 ("Start Menu" -> "STARTM~1",
// "Tellora Talking Clock.lnk" -> "TELLOR~1.LNK"); empty when the name is already a valid 8.3
// name (it is then its own short name, up to case) or has no letters left to build one from.
QString shortNameAlias(const QString& longName);

// Where a Windows path leads inside a Wine prefix.
struct WinePathLookup
{
    enum class State { Found, Missing, Unclear };
    State state = State::Missing;
    QString path;   // Found: the Linux path of the entry (for Unclear, the folder that was searched)
    QString reason; // Unclear: why the entry cannot be told
};

// The folder of a drive of the prefix: <prefix>/dosdevices/<letter>:, and for C: without that link
// <prefix>/drive_c; empty when there is none.
QString wineDriveFolder(const QString& prefix, QChar letter);

// Follows "C:\a\b" from the drive's folder (wineDriveFolder) one component at a time: the exact
// name, else the one entry that matches without regard to case, else the one entry whose ~1 alias
// it is. Two or more candidates are never guessed between. Folders on the way must be folders; the
// last component may be anything (a file, a link, a folder). A prefix folder with no drive C: at
// all is Unclear, with the reason; no prefix folder at all is Missing.
WinePathLookup lookUpWinePath(const QString& prefix, const QString& windowsPath);
