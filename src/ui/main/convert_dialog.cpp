#include "ui/main/convert_dialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <thread>
#include <vector>

#include "app/formats.h"
#include "app/text.h"
#include "app/value_checks.h"
#include "engine/run/batch.h"
#include "engine/run/pipeline.h"
#include "engine/run/progress.h"
#include "engine/run/run_setup.h"
#include "engine/steps/steps.h"
#include "persist/language.h"
#include "platform/paths.h"
#include "platform/scratch.h"
#include "ui/common/guarded_dialog.h"
#include "ui/common/message_boxes.h"
#include "ui/common/object_names.h"
#include "ui/common/qt_text.h"
#include "ui/main/main_ids.h"
#include "ui/main/progress_text.h"
#include "ui/main/recent_folders.h"
#include "ui/main/window_record.h"

namespace tessaro {
namespace {

constexpr int kPollMilliseconds = 15;
// From this many files on the dialog estimates the time still to come.
constexpr int kTimeDisplayMinimum = 5;

// The window writes no trace: the batch worker's trace goes nowhere.
class NullBuffer : public std::streambuf {
  protected:
    int overflow(int c) override { return c; }
};

std::string ProgressText(int index, int count) {
    return FillPlaceholders(GetText("Msg", "Progress"), std::to_string(index),
                            std::to_string(count));
}

std::string TimeLine(const std::string& time) {
    return FillPlaceholders(GetText("Dialog", "Time Remaining"), time);
}

int64_t FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// The checks before a run; false after the warning of the first one that fails.
bool CheckRun(MainWindow& mw) {
    const ConverterSettings& s = mw.settings;
    RunState& state = mw.state;
    auto stop = [&mw](const std::string& message, bool stoppedStatus) {
        if (stoppedStatus) {
            SetStatusText(mw, GetText("Msg", "Conversion is not complete"));
        }
        ShowWarning(mw.window, message);
        return false;
    };
    if (state.Queue.Count() == 0) {
        return stop(GetText("Msg", "Empty input files"), true);
    }
    if (state.OutputFolder.empty()) {
        return stop(GetText("Msg", "Empty output folder"), true);
    }
    state.OutputFolder = WithTrailingSlash(state.OutputFolder);
    if (!IsFolder(state.OutputFolder)) {
        return stop(FillPlaceholders(GetText("Msg", "Invalid output folder"), state.OutputFolder),
                    true);
    }
    // The resize values pass the same checks as on the command line; the window words them
    // in its own messages.
    const struct {
        const char* option;
        const char* messageKey;
    } resizeChecks[] = {{"--WIDTH", "Invalid width"}, {"--HEIGHT", "Invalid height"}};
    for (const auto& check : resizeChecks) {
        const ValueCheck* rule = FindValueCheck(check.option);
        if (s.DoImageResize != 0 && rule != nullptr && !PassesCheck(*rule, s)) {
            return stop(GetText("Msg", check.messageKey), true);
        }
    }
    if (s.WatermarkDoWatermark == 1 && !CanOpenWatermarkFont(s)) {
        return stop(FillPlaceholders(GetText("Msg", "Invalid watermark font"), s.WatermarkFont),
                    false);
    }
    if (s.WatermarkDoWatermark == 2) {
        if (s.WatermarkImage.empty()) {
            return stop(GetText("Msg", "Empty watermark image"), false);
        }
        if (!IsRegularFile(s.WatermarkImage) || FileSize(s.WatermarkImage) <= 0) {
            return stop(
                FillPlaceholders(GetText("Msg", "Invalid watermark image"), s.WatermarkImage),
                false);
        }
    }
    return true;
}

// While alive, the main window takes no command, no drop and no input; its close box still
// works (and asks whether to stop the run).
class MainWindowLock {
  public:
    explicit MainWindowLock(MainWindow& mw) : mw_(mw) {
        widgets_ = {mw.window->menuBar(), mw.toolbar, mw.client};
        for (QWidget* widget : widgets_) {
            widget->setEnabled(false);
        }
        shortcuts_ = mw.window->findChildren<QShortcut*>();
        for (QShortcut* shortcut : shortcuts_) {
            shortcut->setEnabled(false);
        }
        mw.window->setAcceptDrops(false);
    }
    ~MainWindowLock() {
        for (QWidget* widget : widgets_) {
            widget->setEnabled(true);
        }
        for (QShortcut* shortcut : shortcuts_) {
            shortcut->setEnabled(true);
        }
        mw_.window->setAcceptDrops(true);
    }
    MainWindowLock(const MainWindowLock&) = delete;
    MainWindowLock& operator=(const MainWindowLock&) = delete;

  private:
    MainWindow& mw_;
    std::vector<QWidget*> widgets_;
    QList<QShortcut*> shortcuts_;
};

// The progress dialog around the batch worker.
void RunProgressDialog(MainWindow& mw) {
    const int n = static_cast<int>(mw.state.Queue.Count());
    const bool showTime = n >= kTimeDisplayMinimum;

    GuardedDialog dialog(mw.window);
    SetObjectNumber(&dialog, ObjectKind::Window, kConvertProgressWindow);
    dialog.setWindowTitle(WindowText(GetText("Dialog", "Convert Progress")));
    // Not modal: the main window stays closable, so that its close box can ask whether to stop
    // (a modal dialog would make the window system's close request vanish). Everything else
    // of the main window is disabled while the run lasts.
    dialog.setWindowModality(Qt::NonModal);
    const MainWindowLock lock(mw);
    dialog.setFixedSize(300, 130);
    auto* pathLine = new QLabel(&dialog);
    SetObjectNumber(pathLine, ObjectKind::Control, kConvertPathLine);
    pathLine->setGeometry(10, 13, 280, 20);
    auto* timeLine = new QLabel(WindowText(TimeLine(GetText("Dialog", "Time Unknown"))), &dialog);
    SetObjectNumber(timeLine, ObjectKind::Control, kConvertTimeLine);
    timeLine->setGeometry(10, 33, 280, 20);
    auto* bar = new QProgressBar(&dialog);
    SetObjectNumber(bar, ObjectKind::Control, kConvertBar);
    bar->setGeometry(10, showTime ? 60 : 50, 280, 20);
    bar->setTextVisible(false);
    bar->setRange(0, n + 1);
    bar->setValue(0);
    auto* ok = new QPushButton(WindowText(GetText("Dialog", "OK")), &dialog);
    SetObjectNumber(ok, ObjectKind::Control, kConvertOk);
    ok->setGeometry(110, 95, 80, 25);
    ok->setEnabled(false);
    timeLine->setVisible(showTime);

    const int budget =
        PathCharacterBudget(QFontMetrics(dialog.font()).horizontalAdvance("abc123:\\-"));

    // Intermediate files of this run go into a folder of its own, removed afterwards.
    const ScratchFolder scratch;
    mw.state.ScratchFolder = scratch.Path();
    ResetProgress(mw.progress);
    NullBuffer nothing;
    std::ostream trace(&nothing);
    RunState& state = mw.state;
    const ConverterSettings& settings = mw.settings;
    ProgressState& progress = mw.progress;
    std::thread worker;
    try {
        worker = std::thread([&] {
            BatchWorker(state, settings, progress, ConvertFile, trace, DefaultBatchWorkers());
        });
    } catch (const std::system_error&) {
        // No thread to be had: the dialog stays as it is, "OK" disabled; its close box closes it.
        progress.Active = false;
    }
    const bool started = worker.joinable();

    bool asking = false;
    bool stopped = false;
    bool ended = false;
    int lastShown = 0;
    auto askStop = [&]() -> bool {
        if (ended || asking) {
            return false;
        }
        asking = true;
        PauseWorker(progress);
        const bool stop = AskWarningQuestion(&dialog, GetText("Msg", "Ask break conversion"));
        if (stop) {
            stopped = true;
            RequestStop(progress);
        } else {
            ResumeWorker(progress);
        }
        asking = false;
        return stop;
    };
    dialog.onCloseRequest = [&] {
        if (ended || !started) {
            return true;
        }
        askStop();
        return false;
    };
    if (started) {
        mw.askStopRun = askStop;
        mw.stopWorkNow = [&] {
            if (ended) {
                dialog.accept();
                return;
            }
            stopped = true;
            RequestStop(progress);
            if (asking) {
                CloseOpenMessageBox();
            }
        };
    }
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.accept(); });

    QTimer poll;
    poll.setInterval(kPollMilliseconds);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (asking || ended) {
            return;
        }
        const ProgressSnapshot now = ReadProgress(progress);
        if (progress.Active) {
            if (now.CurrentIndex > lastShown) {
                lastShown = now.CurrentIndex;
                dialog.setWindowTitle(WindowText(GetText("Dialog", "Convert Progress") + " " +
                                                 ProgressText(lastShown, n)));
                pathLine->setText(ToQt(ShortenPath(now.CurrentItem, budget)));
                if (showTime && now.LastDuration != 0) {
                    timeLine->setText(ToQt(TimeLine(FormatRemainingTime(
                        RemainingMilliseconds(now.LastDuration, n, lastShown)))));
                }
                bar->setValue(lastShown);
            }
            return;
        }
        ended = true;
        poll.stop();
        worker.join();
        // The final read: a last file that ended between two polls still counts as shown.
        const ProgressSnapshot last = ReadProgress(progress);
        lastShown = std::max(lastShown, last.CurrentIndex);
        const int converted = last.ResultCount;
        if (stopped) {
            const std::string text = GetText("Msg", "Conversion is not complete");
            SetStatusText(mw, text);
            dialog.setWindowTitle(WindowText(text + " " + ProgressText(lastShown, n)));
            pathLine->setText(WindowText(text));
        } else {
            const std::string text = GetText("Msg", "Conversion complete");
            SetStatusText(mw, text);
            dialog.setWindowTitle(WindowText(text + " " + ProgressText(lastShown, n)));
            pathLine->setText(WindowText(FillPlaceholders(
                GetText("Msg", "Files converted"), std::to_string(converted), std::to_string(n))));
            timeLine->setText(WindowText(TimeLine("00:00:00")));
            bar->setValue(n + 1);
        }
        ok->setEnabled(true);
        ok->setFocus();
        if (mw.closeAfterRun) {
            dialog.accept();
        }
    });
    if (started) {
        poll.start();
    }
    dialog.show();
    dialog.activateWindow();
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (worker.joinable()) {
        // Only when the dialog was torn down from outside: the worker must not outlive it.
        RequestStop(progress);
        worker.join();
    }
    mw.askStopRun = nullptr;
    mw.stopWorkNow = nullptr;
    mw.state.ScratchFolder.clear();
    mw.window->activateWindow();
    mw.list->setFocus();
}

}  // namespace

void RunConvertCommand(MainWindow& mw) {
    if (mw.askStopRun) {
        return;  // a run is in progress
    }
    mw.state.OutputFolder = std::string(TrimChars(OutputFolderText(mw), " "));
    const QVariant data = mw.formatBox->currentData();
    const auto extensions = OutputExtensions();
    const int index = data.isValid() ? data.toInt() : 0;
    mw.state.OutputExt =
        index >= 0 && index < static_cast<int>(extensions.size()) ? extensions[index] : "";
    SetStatusText(mw, GetText("General", "Preparing"));
    if (!CheckRun(mw)) {
        return;
    }
    if (!PrepareRunOutput(mw.state, mw.settings)) {
        return;  // box 7 only offers catalogue formats
    }
    const std::string recentBefore = mw.settings.RecentOutFolders;
    AddRecentOutFolder(mw.settings, mw.state.OutputFolder);
    if (mw.settings.RecentOutFolders != recentBefore) {
        FillOutputFolderBox(mw);
    }
    SetStatusText(mw, GetText("General", "Converting"));
    RunProgressDialog(mw);
    if (mw.closeAfterRun) {
        mw.closeAfterRun = false;
        mw.window->close();
    }
}

}  // namespace tessaro
