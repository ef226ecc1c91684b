// TLUnstal for Linux: removes Tellora 2.0 from the Wine prefix, reports, and ends.
#include "uninstall/QtMessagePresenter.h"
#include "uninstall/UninstallSteps.h"
#include "uninstall/WinePrefixBackend.h"
#include "uninstall/WineServer.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    WinePrefixBackend backend(WinePrefixBackend::prefixFromEnvironment(), wineServerRoots());
    QtMessagePresenter presenter;
    runUninstall(backend, presenter);
    return 0;
}
