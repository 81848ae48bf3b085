/*
 * Builds a full main window from the test's own settings, run state, progress and image records,
 * with the configuration file, theme pictures folder and manual placed under the given folder.
 * ModalWatcher polls the open windows on a 5 ms timer while it lives. It answers message boxes
 * itself and hands other modal windows, or the visible progress dialog, to `onDialog`.
 */
#include "ui_fixture.h"

#include "persist/language.h"

namespace tessaro::test {

WindowUnderTest::WindowUnderTest(const std::string& configFolder,
                                 const std::function<void(ConverterSettings&)>& adjust) {
    // Defaults come first and the theme is set to "none" before `adjust` runs, so a test's own
    // values override both.
    ApplyDefaults(settings, false, {1024, 768});
    settings.UiTheme = "none";
    if (adjust) {
        adjust(settings);
    }
    ResetRunState(state);
    state.ConfigPath = configFolder + "config.ini";
    // Called only so the language table is in place before any window text is built.
    TheLanguageTable();
    LoadBuiltinImages(pictures);
    window = BuildMainWindow(settings, state, progress, pictures, {}, configFolder + "gfx/",
                             configFolder + "manual.html");
    FinishMainWindow(*window);
}

// Deletes the widget held in window->window; the MainWindow record itself goes with the
// unique_ptr.
WindowUnderTest::~WindowUnderTest() { delete window->window; }

ModalWatcher::ModalWatcher(bool yes) : answerYes(yes) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            // The conversion's progress dialog is not modal: the main window stays closable.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                // The progress dialog is found by its object name among visible top-level widgets
                // and is handed on again on each tick while it stays visible.
                if (top->isVisible() && top->objectName() == "window3" && onDialog) {
                    onDialog(top);
                }
            }
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (!box->isVisible()) {
                return;
            }
            messages.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
            // Falls back to OK when the box has neither Yes nor No, so boxes offering only OK are
            // closed as well.
            QAbstractButton* button = box->button(answerYes ? QMessageBox::Yes : QMessageBox::No);
            if (button == nullptr) {
                button = box->button(QMessageBox::Ok);
            }
            button->click();
            return;
        }
        if (onDialog) {
            onDialog(modal);
        }
    });
    timer_.start();
}

}  // namespace tessaro::test
