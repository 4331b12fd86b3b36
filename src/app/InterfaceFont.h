#pragma once

// Sets the application font's families for the interface language now in force (platform/InterfaceFonts)
// and again whenever the language changes. Call once, after the QApplication exists and before the
// first window is made.
void followInterfaceFont();
