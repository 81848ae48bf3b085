// The About box: the program's name and version, the copyright and licence lines, and links to
// the maker's site and support address.
#pragma once

#include <QPixmap>

class QDialog;
class QWidget;

namespace tessaro {

// The copyright line the About box shows.
inline constexpr char kAboutCopyright[] = "Copyright \u00a9 2024 Brunhalt";
// The licence line below it: the program is free software under the GNU GPL (the file LICENSE
// beside the sources holds the text).
inline constexpr char kAboutLicence[] = "Free software under the GNU GPL 3.0 or later";

// Opens the About box over `mainWindow` and returns at once. The box is modal for its owner
// (the main window takes no input while it is open), centred over it, and deletes itself when
// closed by OK, Return, Escape or its close box; a click on a link opens the address and
// leaves the box open. `banner` is the 360 x 40 picture at its top; a null picture gives a
// plain drawn banner. The returned box may be used until it closes.
QDialog* OpenAboutDialog(QWidget* mainWindow, const QPixmap& banner = {});

}  // namespace tessaro
