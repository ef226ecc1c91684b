#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Ends the run with a message when a property the fuzzer checks does not hold.
inline void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

// One scratch file per fuzzing process, removed when it exits. The name is made on first use, so
// call it from LLVMFuzzerInitialize: the exit handler then still finds it.
inline const QString& scratchFile(const char* suffix)
{
    static const QString path = [suffix] {
        const QString name = QDir::tempPath() + QStringLiteral("/tellora-fuzz-%1-%2").arg(::getpid()).arg(QLatin1String(suffix));
        std::atexit([] { QFile::remove(scratchFile(nullptr)); });
        return name;
    }();
    return path;
}
