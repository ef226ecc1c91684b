#pragma once

#include <QString>
#include <QStringList>

// A running wineserver holds a write lock on the file "lock" in its server folder,
// <root>/<dir>/server-<dev>-<inode>, named by the device and inode of the prefix folder. <dir> is
// ".wine-<uid>" in Wine's own builds; Debian's builds make a private folder and write its name into
// <prefix>/wineserver. The roots are where Wine makes them: $TMPDIR, else /tmp.
QStringList wineServerRoots();

// The lock files that a wineserver of this prefix would hold, whether or not they exist.
QStringList wineServerLockFiles(const QString& prefix, const QStringList& roots);

// True when some process holds one of those locks, or a lock file exists that cannot be checked
// (better to leave the registry alone than to race a live server).
bool wineServerRunning(const QString& prefix, const QStringList& roots);
