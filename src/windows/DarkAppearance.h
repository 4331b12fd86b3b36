#pragma once

#include <QPalette>
#include <QString>

class QApplication;

// The program's one look, matching the prompt window: a dark palette and a short style sheet for the parts
// Qt draws by itself (menus, right-click menus, pop-up lists, tool tips, alerts, file dialogs). Set once on
// the application, so no widget needs a palette of its own to be dark.
namespace DarkAppearance {

QPalette palette();
QString styleSheet();

// Fusion style, the palette, the style sheet, and Qt's own file dialogs (a desktop's native dialog would keep
// the desktop's light look).
void apply(QApplication& app);

} // namespace DarkAppearance
