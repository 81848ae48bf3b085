// The uninstall prompt: a small stand-alone window offering, through a pre-checked box, to
// open the maker's uninstall page.
#pragma once

class QDialog;

namespace tessaro {

// Builds the prompt (no owner, centred on the screen, box checked) without showing it. Next
// opens the uninstall page when the box is checked and closes the prompt either way; the close
// box closes it without opening anything. The caller owns the prompt.
QDialog* CreateUninstallPrompt();

// Shows the prompt and waits until it is closed. Needs a Qt application object.
void RunUninstallPrompt();

}  // namespace tessaro
