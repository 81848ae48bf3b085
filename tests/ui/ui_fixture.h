// A main window on private records for the widget tests, and a helper that answers the modal
// boxes and dialogs the commands open.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "app/settings.h"
#include "engine/run/progress.h"
#include "themes/image_slots.h"
#include "ui/main/main_window.h"

namespace tessaro::test {

// Records and a finished main window; the configuration goes into `configFolder`.
struct WindowUnderTest {
    ConverterSettings settings;
    RunState state;
    ProgressState progress;
    ImageSlots pictures;
    std::unique_ptr<MainWindow> window;

    explicit WindowUnderTest(const std::string& configFolder,
                             const std::function<void(ConverterSettings&)>& adjust = {});
    ~WindowUnderTest();
    MainWindow& mw() { return *window; }
};

// While alive, looks at the active modal window every few milliseconds: message boxes are
// recorded and answered (Yes when `answerYes`, else No or OK); any other modal window, and the
// conversion's progress dialog (window 3, which is not modal), is handed to `onDialog`.
class ModalWatcher {
  public:
    explicit ModalWatcher(bool answerYes = false);
    std::vector<std::string> messages;
    std::function<void(QWidget*)> onDialog;
    bool answerYes;

  private:
    QTimer timer_;
};

}  // namespace tessaro::test
