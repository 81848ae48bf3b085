#include "ui/main/window_front_end.h"

#include <QGuiApplication>
#include <QScreen>
#include <filesystem>

#include "app/globals.h"
#include "engine/run/progress.h"
#include "persist/config.h"
#include "persist/language.h"
#include "platform/paths.h"
#include "themes/image_slots.h"
#include "ui/common/termination.h"
#include "ui/common/widget_application.h"
#include "ui/main/input_list_ui.h"
#include "ui/main/main_window.h"
#include "ui/main/open_requests.h"

namespace tessaro {

std::string ManualPath(const std::string& programFolder) {
    const std::string beside = programFolder + "manual/index.html";
    std::error_code error;
    if (std::filesystem::is_regular_file(beside, error)) {
        return beside;
    }
    return programFolder + "../share/tessaro/manual/index.html";
}

std::unique_ptr<MainWindow> BuildLoadedMainWindow() {
    ConverterSettings& settings = TheSettings();
    RunState& state = TheRunState();

    // Configuration (the defaults centre the window on the primary screen) and texts.
    state.ConfigPath = BuildConfigPath();
    DesktopSize desktop;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        desktop = {screen->availableGeometry().width(), screen->availableGeometry().height()};
    }
    LoadConfiguration(settings, state.ConfigPath, desktop);
    TheLanguageTable();

    // Pictures: built-in first, then the chosen theme at every size.
    const std::string programFolder = ProgramFolder();
    ImageSlots& pictures = TheImageSlots();
    LoadBuiltinImages(pictures);
    const std::string gfx = GfxFolder(programFolder);
    ThemeCatalogue catalogue = ReadThemeCatalogue(gfx);
    LoadTheme(pictures, settings, catalogue, gfx, true, true, true);

    return BuildMainWindow(settings, state, TheProgressState(), pictures, std::move(catalogue), gfx,
                           ManualPath(programFolder));
}

int RunWindowFrontEnd(int argc, char** argv, const std::vector<std::string>& openPaths,
                      const std::string& socketPath) {
    std::unique_ptr<QApplication> app = StartWidgetApplication(argc, argv);
    if (!app) {
        return 1;
    }
    std::unique_ptr<MainWindow> window = BuildLoadedMainWindow();
    // From here on a termination request ends the window as its close box would, so the
    // settings are saved and no conversion is cut off mid-file. One that comes while the
    // window is being finished (its update question open, say) ends it before it runs.
    bool ending = false;
    const TerminationWatch termination([&window, &ending] {
        ending = true;
        EndForTermination(*window);
    });
    FinishMainWindow(*window);
    if (!socketPath.empty()) {
        ListenForOpenRequests(*window, socketPath);
    }
    if (!openPaths.empty() && !ending) {
        DropPaths(*window, openPaths);
    }
    if (!ending) {
        QApplication::exec();
    }
    RunExitSteps(*window);
    delete window->window;
    return 0;
}

}  // namespace tessaro
