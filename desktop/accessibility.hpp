#pragma once

class QWidget;

namespace zantrel {

// Gives screen readers what the toolkit's own descriptions lack: the main window as a frame,
// the status line as a status bar, and each recent photo as a button with a copy and an open
// action. The language picker is named after its caption. Installed once for the whole program;
// harmless to call again.
void install_accessibility();

// Tells screen readers that the text of `widget` changed, so that they read it out.
void announce(QWidget* widget);

}  // namespace zantrel
