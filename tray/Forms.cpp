// The visible forms of the tray shell: splash, About, Properties.
#include "Program.h"

void Program::showSplash() {}

void Program::closeSplash() {}

void Program::closeForms() {}

void Program::mnuCmdProperties_Click() {}

void Program::mnuCmdAbout_Click() {}
