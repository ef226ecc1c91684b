// TLUnstal for Linux: removes Tellora 2.0 from the Wine prefix, reports, and ends.
#include "app/CompanionOptions.h"
#include "uninstall/QtMessagePresenter.h"
#include "uninstall/UninstallSteps.h"
#include "uninstall/WinePrefixBackend.h"
#include "uninstall/WineServer.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <optional>

namespace {

// Without a display the message goes to standard error, where a script or a terminal sees it.
class StandardErrorPresenter final : public MessagePresenter
{
public:
    void showMessage(const std::string& text, const std::string&, MessageIcon) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // It removes as soon as it starts, so its command line is read first, before any display is
    // opened or any file looked at.
    if (const std::optional<int> status = answerCompanionOptions(
            argc, argv, QStringLiteral("TLUnstal"),
            QStringLiteral("Removes Tellora 2.0 from the Wine prefix in WINEPREFIX (by default ~/.wine) and "
                           "says what it removed."),
            true))
        return *status;
    WinePrefixBackend backend(WinePrefixBackend::prefixFromEnvironment(), wineServerRoots());
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        // No display to show a box on (Qt would abort): the exit status says whether all went.
        QCoreApplication app(argc, argv);
        StandardErrorPresenter presenter;
        return runUninstall(backend, presenter).left.empty() ? 0 : 1;
    }
    QApplication app(argc, argv);
    QtMessagePresenter presenter;
    runUninstall(backend, presenter);
    return 0;
}
