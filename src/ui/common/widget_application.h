// The Qt Widgets application object of the window front end.
#pragma once

#include <QApplication>
#include <memory>

namespace tessaro {

// True when a window can be shown: a display is named (DISPLAY or WAYLAND_DISPLAY) or a Qt
// platform is chosen explicitly (QT_QPA_PLATFORM, for example "offscreen").
bool HaveDisplay();

// Creates the application. Without a display, or when the display cannot be reached, prints
// one clear line on standard error and returns nullptr; Qt is never left to abort.
std::unique_ptr<QApplication> StartWidgetApplication(int& argc, char** argv);

}  // namespace tessaro
