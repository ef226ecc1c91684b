// The visible forms of the tray shell: splash, About, Properties.
#include "Program.h"

#include "AboutWindow.h"
#include "SplashWindow.h"
#include "art/Art.h"
#include "platform/Logging.h"
#include "settings/Autostart.h"
#include "settings/Properties.h"
#include "settings/ui/PropertiesDialog.h"
#include "ui/CenterForm.h"

#include <QApplication>
#include <QTimer>

#include <utility>

void Program::showSplash()
{
    if (m_splash)
        return;
    auto* splash = new frmSplash;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    m_splash = splash;
    splash->show();
}

void Program::closeSplash()
{
    if (m_splash)
        m_splash->close();
}

void Program::closeForms()
{
    // An alarm whose message box is open when the program ends does nothing more.
    m_scheduler->endRun();
    // Closing a modal window ends its nested loop; its opener deletes it when the loop returns.
    if (auto* about = qobject_cast<QDialog*>(m_about.data()))
        about->reject();
    m_frmMain->close();
    if (auto* properties = qobject_cast<QDialog*>(m_properties.data()))
        properties->reject();
    // The windows opened from those, and an alarm's message box: none of them blocks the tray
    // menu, so Exit can come while any is open.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->reject();
    }
}

PropertiesContext Program::propertiesContext()
{
    return PropertiesContext{
        m_options,
        m_store,
        m_seams.files,
        AlarmsPanelContext{m_database, *m_scheduler, m_seams.clock, m_seams.files, &m_seams.messages},
        [this](const Properties& chosen) { applyProperties(chosen); },
    };
}

void Program::applyProperties(const Properties& chosen)
{
    if (const DbStatus status = m_scheduler->FindNextAlarm(); !status)
        qCWarning(lcSettings, "%s", qUtf8Printable(status.message()));

    // The chosen icon, unless none is pressed; the muted picture while muted.
    if (chosen.iconNumber >= 1 && chosen.iconNumber <= kIconCount) {
        m_mainIcon = Art::iconSetIcon(chosen.iconNumber);
        m_frmMain->setWindowIcon(m_mainIcon);
        m_trayIcon.SetTrayIconImage(m_mainIcon);
    }
    if (m_options.Muted)
        m_trayIcon.SetTrayIconImage(m_mutedIcon);

    m_options = withProperties(m_options, chosen);
    // Goes out with the icon's Modify below.
    showToolTip(m_options.ToolTipMode, m_options.ToolTipFormat);
    const bool written = writeProperties(m_store, chosen);
    m_trayIcon.ModifyTrayIcon();

    if (chosen.autostart != autostartEnabled()) {
        QString error;
        if (!setAutostart(chosen.autostart, &error))
            qCWarning(lcSettings, "%s", qUtf8Printable(error));
    }

    // The settings are in force for this run either way; say so when they could not be kept.
    if (!written)
        qCWarning(lcSettings, "the settings could not be written to %s", qUtf8Printable(m_store.filePath()));
}

namespace {

// Shows a form modally: the call returns when it is closed. It has no owner and blocks no other
// window, so the tray icon and the other forms keep answering meanwhile.
void showModal(QDialog& form)
{
    form.setWindowModality(Qt::WindowModal);
    form.exec();
}

} // namespace

void Program::bringToFront(QWidget* form)
{
    // A window the user minimized comes back first: raising or activating an iconic window leaves
    // it hidden on most window managers.
    if (form->windowState() & Qt::WindowMinimized)
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->raise();
    const QByteArray token = std::exchange(m_activationToken, QByteArray());
    // Wayland lets a window take the focus only with a token from the launcher that started the
    // request; Qt's Wayland plugin takes it from the environment when the window asks to be
    // activated, and removes it there.
    const bool withToken = !token.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (withToken)
        qputenv("XDG_ACTIVATION_TOKEN", token);
    form->activateWindow();
    // Programs started later (an alarm's program) must not inherit a spent token.
    if (withToken)
        qunsetenv("XDG_ACTIVATION_TOKEN");
}

void Program::showPropertiesFromOutside(const QByteArray& activationToken)
{
    m_activationToken = activationToken;
    mnuCmdProperties_Click();
    m_activationToken.clear();
}

void Program::mnuCmdProperties_Click()
{
    if (m_properties) {
        bringToFront(m_properties);
        return;
    }
    frmProperties form(propertiesContext());
    m_properties = &form;
    // A dialog opened for a later start takes the focus with its token once it is shown.
    if (!m_activationToken.isEmpty())
        QTimer::singleShot(0, &form, [this, &form] { bringToFront(&form); });
    showModal(form);
}

void Program::mnuCmdAbout_Click()
{
    if (m_about) {
        bringToFront(m_about);
        return;
    }
    frmAbout form(m_seams.shell, m_paths.programDir);
    m_about = &form;
    showModal(form);
}
