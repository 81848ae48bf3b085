#include "ui/common/widget_application.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tessaro {
namespace {

constexpr const char kNoDisplay[] =
    "tessaro: cannot open the window: no display (DISPLAY or WAYLAND_DISPLAY is not set). "
    "Start it from a desktop session, or use the command line (tessaro -h).\n";

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// While the application object is made, a fatal Qt message (no reachable display, no usable
// platform plugin) ends the process with a message and exit code 1 instead of an abort.
void FatalToExit(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "tessaro: cannot open the window: %s\n",
                     message.toLocal8Bit().constData());
        std::fflush(stderr);
        _exit(1);
    }
    if (type != QtDebugMsg && type != QtInfoMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
}

}  // namespace

bool HaveDisplay() {
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

std::unique_ptr<QApplication> StartWidgetApplication(int& argc, char** argv) {
    if (!HaveDisplay()) {
        std::fputs(kNoDisplay, stderr);
        return nullptr;
    }
    const QtMessageHandler previous = qInstallMessageHandler(FatalToExit);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    return app;
}

}  // namespace tessaro
