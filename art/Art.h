#pragma once

#include <QIcon>
#include <QPixmap>

// Typed access to the built-in pictures of tellora: the icon set, the program's own and muted
// icons, the splash and About pictures and the small decorative pictures of the dialogs.
namespace Art {

inline constexpr int kIconSetCount = 10;

enum class FramePicture {
    Interval,   // "Tellora Interval" frame: clock
    Snooze,     // "Snooze" frame: moon
    Voice,      // "Voice" frame: face with sound
    Speaking,   // "Speaking Options" frame: speech bubble
    Icons,      // "Icons" frame: grid of icons
    ToolTip,    // "Tool Tip" frame: tooltip balloon
    Alarms,     // "Alarms" frame: alarm bell
    Editor,     // alarm editor: alarm clock with a note
};

// Registers the resource of this static library; the accessors below call it themselves.
void initResources();

// Picture n (1..10) of the icon set, with its 16, 22, 32 and 48 pixel renders; a null icon
// for any other n.
QIcon iconSetIcon(int n);
QIcon programIcon();
QIcon mutedIcon();

QPixmap splashPicture();     // 400 x 247
QPixmap aboutSidePicture();  // 63 x 150
QPixmap framePicture(FramePicture which);  // 32 x 32

} // namespace Art
