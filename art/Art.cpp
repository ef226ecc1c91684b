/*
 * Loads the built-in icons and pixmaps from PNG files in a compiled-in Qt resource. An accessor
 * registers the resource before it uses a path under :/art/; icons do this through iconFromSizes,
 * pixmaps directly.
 */
#include "Art.h"

#include <QString>

#include <array>

// Q_INIT_RESOURCE declares a function at namespace scope, so it cannot sit inside Art.
static void initArtResource()
{
    Q_INIT_RESOURCE(art);
}

namespace Art {
namespace {

constexpr std::array kIconSizes{16, 22, 32, 48};

QIcon iconFromSizes(const QString& stem)
{
    // Has to run before the first addFile, since the :/art/ paths cannot be found until the
    // resource is registered.
    initResources();
    QIcon icon;
    // Stem "icons/3" gives :/art/icons/3-16.png up to :/art/icons/3-48.png.
    for (int size : kIconSizes)
        icon.addFile(QStringLiteral(":/art/%1-%2.png").arg(stem).arg(size), QSize(size, size));
    return icon;
}

QString frameName(FramePicture which)
{
    switch (which) {
    case FramePicture::Interval: return QStringLiteral("interval");
    case FramePicture::Snooze: return QStringLiteral("snooze");
    case FramePicture::Voice: return QStringLiteral("voice");
    case FramePicture::Speaking: return QStringLiteral("speaking");
    case FramePicture::Icons: return QStringLiteral("icons");
    case FramePicture::ToolTip: return QStringLiteral("tooltip");
    case FramePicture::Alarms: return QStringLiteral("alarms");
    case FramePicture::Editor: return QStringLiteral("editor");
    }
    // Reached only for a value outside the enumerators; without a default label, compilers can
    // warn when a new enumerator has no case.
    return {};
}

} // namespace

void initResources()
{
    // A static local is initialised once, even if threads race here, so repeated calls are cheap.
    static const bool done = [] {
        initArtResource();
        return true;
    }();
    Q_UNUSED(done);
}

QIcon iconSetIcon(int n)
{
    if (n < 1 || n > kIconSetCount)
        return {};
    return iconFromSizes(QStringLiteral("icons/%1").arg(n));
}

QIcon programIcon()
{
    return iconFromSizes(QStringLiteral("program"));
}

QIcon mutedIcon()
{
    return iconFromSizes(QStringLiteral("muted"));
}

QPixmap splashPicture()
{
    initResources();
    return QPixmap(QStringLiteral(":/art/splash.png"));
}

QPixmap aboutSidePicture()
{
    initResources();
    return QPixmap(QStringLiteral(":/art/about-side.png"));
}

QPixmap framePicture(FramePicture which)
{
    initResources();
    return QPixmap(QStringLiteral(":/art/frames/%1.png").arg(frameName(which)));
}

} // namespace Art
