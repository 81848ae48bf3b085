// Makes the pictures of the user manual: the main window with files in its list, the
// add-input chooser, the progress dialog during a run and its summary after a run in which
// two files (made here, one cut short and one no picture at all) were not converted. Run it on a
// display (for example under xvfb-run) with the folder to write to and a folder of PICT files:
//   ui_manual_shots <output folder> <folder of .pict files> [<folder for the converted files>]
// Each picture is the window itself (QWidget::grab); with TESSARO_SHOTS_SCREEN=1 the whole
// screen is saved beside it as <name>-screen.png. TESSARO_SHOTS_DARK=1 draws everything on a
// dark palette, to look at the window as a dark desktop shows it.
#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>

#include "platform/paths.h"
#include "test_support.h"
#include "ui/common/object_names.h"
#include "ui/main/file_list_model.h"
#include "ui/main/input_list_ui.h"
#include "ui/main/main_ids.h"
#include "ui_fixture.h"

using namespace tessaro;

namespace {

QString outFolder;

void Save(QWidget* widget, const char* name) {
    widget->grab().save(outFolder + "/" + name + ".png");
    if (qEnvironmentVariableIntValue("TESSARO_SHOTS_SCREEN") == 1) {
        QGuiApplication::primaryScreen()->grabWindow(0).save(outFolder + "/" + name +
                                                             "-screen.png");
    }
    std::printf("%s/%s.png\n", outFolder.toLocal8Bit().constData(), name);
}

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (qEnvironmentVariableIntValue("TESSARO_SHOTS_DARK") == 1) {
        QApplication::setStyle("Fusion");
        QPalette dark;
        const QColor window(45, 45, 45), base(30, 30, 30), text(230, 230, 230);
        for (const auto& [role, colour] :
             {std::pair{QPalette::Window, window}, std::pair{QPalette::WindowText, text},
              std::pair{QPalette::Base, base}, std::pair{QPalette::AlternateBase, window},
              std::pair{QPalette::Text, text}, std::pair{QPalette::Button, window},
              std::pair{QPalette::ButtonText, text}, std::pair{QPalette::ToolTipBase, base},
              std::pair{QPalette::ToolTipText, text}}) {
            dark.setColor(role, colour);
        }
        dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(QPalette::HighlightedText, Qt::black);
        QApplication::setPalette(dark);
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr,
                     "usage: ui_manual_shots <output folder> <folder of PICT files> "
                     "[<folder for the converted files>]\n");
        return 1;
    }
    outFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outFolder);
    const std::string pictures = WithTrailingSlash(argv[2]);
    test::TempFolder home;
    test::TempFolder converted;
    test::WindowUnderTest t(home.Path(), [](ConverterSettings& s) {
        s.OutputFormatExt = "png";
        s.Width = 640;
        s.Height = 440;
        s.X = 40;
        s.Y = 40;
        s.UiTheme = "handdrawn";
        s.UiSize = 1;
    });
    MainWindow& mw = t.mw();
    // The default theme of the build, as the program shows it.
    const std::string gfx = GfxFolder(std::string(TESSARO_BINARY_DIR) + "/src/");
    LoadTheme(mw.pictures, mw.settings, ReadThemeCatalogue(gfx), gfx, true, true, true);
    const std::string target = argc == 4 ? WithTrailingSlash(argv[3]) : converted.Path();
    QDir().mkpath(QString::fromStdString(target));
    mw.settings.RecentOutFolders = target;
    mw.state.InputFolder = pictures;
    ImportFolderWithProgress(mw);
    mw.state.OutputFolder = target;
    FillOutputFolderBox(mw);
    mw.list->selectionModel()->select(mw.model->index(2, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Wait(300);
    Save(mw.window, "main-window");

    // The chooser, then the progress dialog of a run, each grabbed while it is open.
    QTimer chooserTimer;
    chooserTimer.setSingleShot(true);
    QObject::connect(&chooserTimer, &QTimer::timeout, [] {
        QWidget* chooser = QApplication::activeModalWidget();
        if (chooser != nullptr) {
            Save(chooser, "add-input-chooser");
            chooser->close();
        }
    });
    chooserTimer.start(400);
    RunCommand(mw, kCmdAddInputFiles);

    // The preferences at the output page, as the Options button beside the format box opens
    // them.
    QTimer preferencesTimer;
    preferencesTimer.setSingleShot(true);
    QObject::connect(&preferencesTimer, &QTimer::timeout, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog != nullptr) {
            Save(dialog, "preferences");
            dialog->close();
        }
    });
    preferencesTimer.start(600);
    RunCommand(mw, kCmdOutputFormatOptions);

    bool grabbed = false;
    bool summarised = false;
    QTimer progressTimer;
    progressTimer.setInterval(20);
    QObject::connect(&progressTimer, &QTimer::timeout, [&grabbed, &summarised] {
        QWidget* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->objectName() == "window3") {
                dialog = top;
            }
        }
        if (dialog == nullptr) {
            return;
        }
        if (!grabbed && dialog->windowTitle().startsWith("Converting (")) {
            grabbed = true;
            Save(dialog, "progress-dialog");
        }
        auto* ok = FindByNumber<QPushButton>(dialog, ObjectKind::Control, kConvertOk);
        if (ok != nullptr && ok->isEnabled()) {
            if (!summarised &&
                FindByNumber<QWidget>(dialog, ObjectKind::Control, kConvertSummaryCounts)) {
                summarised = true;
                Save(dialog, "run-summary");
            }
            ok->click();
        }
    });
    progressTimer.start();
    RunCommand(mw, kCmdConvert);
    Wait(200);
    Save(mw.window, "after-run");

    // A second run with two files that fail, for the summary and the marked rows.
    test::TempFolder broken;
    const QStringList names = QDir(QString::fromStdString(pictures)).entryList(QDir::Files);
    if (!names.isEmpty()) {
        const std::string whole = test::ReadFile(pictures + names.front().toStdString());
        test::WriteFile(broken / "cut-short.pict",
                        whole.substr(0, std::min<size_t>(whole.size(), 600)));
    }
    test::WriteFile(broken / "notes.pict", "These are notes, not a picture.\n");
    AddInputFileToWindow(mw, broken / "cut-short.pict");
    AddInputFileToWindow(mw, broken / "notes.pict");
    RunCommand(mw, kCmdConvert);
    Wait(200);
    Save(mw.window, "after-failed-run");
    return grabbed && summarised ? 0 : 2;
}
