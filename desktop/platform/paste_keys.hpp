#pragma once

namespace zantrel {

// Readies the paste keystroke while auto-paste is on and lets it go when it is switched off.
// On a Wayland session this asks the desktop portal for its remote-desktop session now, so
// that a consent dialog (GNOME) comes at the start or when the box is ticked, never in the
// middle of a paste, where it would take the focus from the window the photo is meant for.
// Elsewhere it does nothing. Call it on the UI thread; it returns at once.
void prepare_paste_keystroke(bool auto_paste_on);

// Ends what prepare_paste_keystroke started (the portal's session and its thread), once the
// event loop has ended and before the application object goes; photos no longer paste.
void end_paste_keystroke();

}  // namespace zantrel
