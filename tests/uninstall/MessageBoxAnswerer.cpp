// Waits for a message box with the given title in the same Wine session, prints what it shows
// (text, icon, buttons) and presses its OK button. Exit code 0 when a box was answered.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct BoxContents
{
    std::string texts;
    bool hasOk = false;
    int buttons = 0;
    HICON icon = nullptr;
};

std::string windowText(HWND hwnd)
{
    char buffer[1024] = {};
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

BOOL CALLBACK collectChild(HWND child, LPARAM param)
{
    auto* contents = reinterpret_cast<BoxContents*>(param);
    char className[64] = {};
    GetClassNameA(child, className, sizeof className);
    const std::string cls = className;
    if (cls == "Button") {
        ++contents->buttons;
        if (GetDlgCtrlID(child) == IDOK)
            contents->hasOk = true;
    } else if (cls == "Static") {
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            contents->icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        } else {
            const std::string text = windowText(child);
            if (!text.empty())
                contents->texts += text;
        }
    }
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: MessageBoxAnswerer <title> [seconds]\n");
        return 2;
    }
    const char* title = argv[1];
    const DWORD limitMs = (argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 300) * 1000;
    const DWORD start = GetTickCount();
    HWND box = nullptr;
    while (!(box = FindWindowA("#32770", title))) {
        if (GetTickCount() - start > limitMs) {
            std::printf("no box\n");
            return 1;
        }
        Sleep(100);
    }
    // The box fills in its controls while it is being created: wait until the OK button is there.
    BoxContents contents;
    while (true) {
        contents = BoxContents{};
        EnumChildWindows(box, collectChild, reinterpret_cast<LPARAM>(&contents));
        if (contents.hasOk && !contents.texts.empty())
            break;
        if (GetTickCount() - start > limitMs) {
            std::printf("box incomplete\n");
            return 1;
        }
        Sleep(100);
    }
    std::printf("title=%s\n", windowText(box).c_str());
    std::printf("text=%s\n", contents.texts.c_str());
    std::printf("buttons=%d ok=%d\n", contents.buttons, contents.hasOk ? 1 : 0);
    // Icon handles are not comparable across processes; which icon it is shows in the box's style.
    std::printf("icon=%s\n", contents.icon ? "shown" : "none");
    std::fflush(stdout);
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return 0;
}
