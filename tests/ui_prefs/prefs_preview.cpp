// Shows the preferences dialog on one page for a look at it (under Xvfb for screenshots):
//   prefs_preview PAGE [SHOT.png [WATERMARK-TYPE [bottom]]]
// With a picture path the whole screen is captured by ImageMagick's `import` once the dialog
// is up, and the program ends; without one it stays until the dialog closes. "bottom" scrolls
// every scrolling page and panel to its end first.
#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ui/prefs/pref_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int page = argc > 1 ? std::atoi(argv[1]) : 0;
    tessaro::ConverterSettings settings;
    tessaro::ApplyDefaults(settings, false, {});
    settings.OutputFormatExt = "jpg";
    settings.FrameDoFrame = 1;
    settings.WatermarkDoWatermark = page == 7 && argc > 3 ? std::atoi(argv[3]) : 1;
    settings.DoImageRotation = 1;
    tessaro::PreferencesServices services;
    services.configPath = (std::filesystem::temp_directory_path() / "prefs_preview.ini").string();
    services.themes = {{"handdrawn", "Hand-drawn"}, {"flat", "Flat"}};
    auto window =
        tessaro::CreatePreferencesWindow(nullptr, tessaro::PrefPage(page), settings, services);
    window->dialog->show();
    if (argc > 4 && std::string(argv[4]) == "bottom") {
        for (QScrollArea* area : window->dialog->findChildren<QScrollArea*>()) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        }
    }
    if (argc > 2) {
        const QString shot = argv[2];
        QTimer::singleShot(1500, [shot] {
            QProcess::execute("import", {"-window", "root", shot});
            QApplication::quit();
        });
    } else {
        QObject::connect(window->dialog, &QDialog::finished, &app, &QApplication::quit);
    }
    return app.exec();
}
