// Saves pictures of the splash, About and Properties windows into the folder given, to be looked
// at: properties_shots <folder>.
#include "program/AboutWindow.h"
#include "program/SplashWindow.h"
#include "tray/TrayFixture.h"
#include "settings/ui/PropertiesDialog.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>

namespace {

bool save(QWidget& window, const QString& path)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    QTest::qWait(200);
    return window.grab().save(path);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 2) {
        fprintf(stderr, "usage: properties_shots <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    bool ok = true;

    TrayFixture f;
    f.start();

    frmSplash splash;
    ok = save(splash, folder.filePath(QStringLiteral("splash.png"))) && ok;
    splash.close();

    frmAbout about(f.shell, f.dir.path());
    ok = save(about, folder.filePath(QStringLiteral("about.png"))) && ok;
    about.close();

    frmProperties properties(f.program->propertiesContext());
    auto* tabs = properties.findChild<QTabWidget*>(QStringLiteral("TabStrip1"));
    const QStringList names{QStringLiteral("general"), QStringLiteral("advanced"), QStringLiteral("appearance"),
                            QStringLiteral("alarms")};
    // Without a window manager the dialog may never become active: load it as activation would.
    properties.GetProperties();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        ok = save(properties, folder.filePath(QStringLiteral("properties-%1.png").arg(names[i]))) && ok;
    }
    properties.close();
    fprintf(stderr, "%s\n", ok ? "saved" : "some pictures could not be saved");
    return ok ? 0 : 1;
}
