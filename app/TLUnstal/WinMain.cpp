// TLUnstal for Windows: removes Tellora 2.0 as soon as it starts, reports, and ends.
#include "uninstall/UninstallSteps.h"
#include "uninstall/Win32Backend.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Win32Backend backend;
    Win32MessagePresenter presenter;
    runUninstall(backend, presenter);
    return 0;
}
