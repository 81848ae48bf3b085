#include "ui/main/convert_dialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <thread>
#include <vector>

#include "app/codes.h"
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
#include "ui/main/file_list_model.h"
#include "ui/main/input_list_ui.h"
#include "ui/main/main_ids.h"
#include "ui/main/main_window.h"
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

int64_t SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Counts of a run's outcomes by result.
struct OutcomeCounts {
    int converted = 0;
    int failed = 0;
    int skipped = 0;
};

OutcomeCounts CountOutcomes(const std::vector<FileOutcome>& outcomes) {
    OutcomeCounts counts;
    for (const FileOutcome& outcome : outcomes) {
        switch (outcome.result) {
            case FileOutcome::Result::Converted:
                ++counts.converted;
                break;
            case FileOutcome::Result::Failed:
                ++counts.failed;
                break;
            case FileOutcome::Result::Skipped:
                ++counts.skipped;
                break;
        }
    }
    return counts;
}

// One line per file not converted: its path, a tab and why (the same words as its row's
// tooltip), so that the lines paste into a spreadsheet or a bug report as they are.
QString NotConvertedLines(const MainWindow& mw) {
    QString text;
    for (int row = 0; row < mw.model->Count(); ++row) {
        if (mw.model->MarkOf(row) == FileListModel::Mark::Failed ||
            mw.model->MarkOf(row) == FileListModel::Mark::Skipped) {
            text += mw.model->Text(row) + QLatin1Char('\t') + mw.model->ReasonOf(row) +
                    QLatin1Char('\n');
        }
    }
    return text;
}

// Turns the ended progress dialog into the run's summary, for a run in which some file was
// not converted: the counts, the files with their reasons (selectable, to copy), and the
// buttons that act on them; OK moves into their row.
void ShowRunSummary(MainWindow& mw, QDialog& dialog, QPushButton* ok, QWidget* top) {
    const OutcomeCounts counts = CountOutcomes(mw.state.Outcomes);
    auto* summary = new QWidget(&dialog);
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    auto* countsLine =
        new QLabel(WindowText(FillPlaceholders(
                       GetText("Dialog", "Run summary"), std::to_string(counts.converted),
                       std::to_string(counts.failed), std::to_string(counts.skipped))),
                   summary);
    SetObjectNumber(countsLine, ObjectKind::Control, kConvertSummaryCounts);
    column->addWidget(countsLine);
    column->addWidget(new QLabel(WindowText(GetText("Dialog", "Not converted")), summary));
    auto* lines = new QPlainTextEdit(summary);
    SetObjectNumber(lines, ObjectKind::Control, kConvertFailedList);
    lines->setReadOnly(true);
    lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    lines->setPlainText(NotConvertedLines(mw));
    lines->setMinimumHeight(8 * QFontMetrics(lines->font()).lineSpacing());
    column->addWidget(lines, 1);
    auto* buttons = new QHBoxLayout;
    auto* openFolder =
        new QPushButton(WindowText(GetText("Dialog", "Open Output Folder")), summary);
    SetObjectNumber(openFolder, ObjectKind::Control, kConvertOpenFolder);
    auto* removeConverted =
        new QPushButton(WindowText(GetText("Dialog", "Remove Converted")), summary);
    SetObjectNumber(removeConverted, ObjectKind::Control, kConvertRemoveConverted);
    removeConverted->setEnabled(counts.converted > 0);
    buttons->addWidget(openFolder);
    buttons->addWidget(removeConverted);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    column->addLayout(buttons);

    const std::string folder = mw.state.OutputFolder;
    QObject::connect(openFolder, &QPushButton::clicked, openFolder,
                     [folder] { OpenExternal(folder); });
    MainWindow* target = &mw;
    QObject::connect(removeConverted, &QPushButton::clicked, removeConverted,
                     [target, removeConverted] {
                         std::vector<int> rows;
                         for (int row = 0; row < target->model->Count(); ++row) {
                             if (target->model->MarkOf(row) == FileListModel::Mark::Converted) {
                                 rows.push_back(row);
                             }
                         }
                         RemoveListRows(*target, rows);
                         removeConverted->setEnabled(false);
                     });

    const int width = std::max(480, summary->sizeHint().width() + 20);
    const int summaryTop = top->geometry().bottom() + 10;
    const int height = std::max(summary->sizeHint().height(), 220);
    summary->setGeometry(10, summaryTop, width - 20, height);
    dialog.setFixedSize(width, summaryTop + height + 10);
    summary->show();
}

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
    // Pause, Stop and OK; OK is enabled once the run has ended, the other two until then.
    auto* pause = new QPushButton(WindowText(GetText("Dialog", "Pause")), &dialog);
    SetObjectNumber(pause, ObjectKind::Control, kConvertPause);
    pause->setGeometry(20, 95, 80, 25);
    auto* stop = new QPushButton(WindowText(GetText("Dialog", "Stop")), &dialog);
    SetObjectNumber(stop, ObjectKind::Control, kConvertStop);
    stop->setGeometry(110, 95, 80, 25);
    auto* ok = new QPushButton(WindowText(GetText("Dialog", "OK")), &dialog);
    SetObjectNumber(ok, ObjectKind::Control, kConvertOk);
    ok->setGeometry(200, 95, 80, 25);
    ok->setEnabled(false);
    timeLine->setVisible(showTime);
    mw.model->ClearMarks();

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
    bool paused = false;
    int lastShown = 0;
    // The estimate counts running time only: the time spent paused, or answering the stop
    // question, is left out.
    const std::function<int64_t()> clock = mw.clock ? mw.clock : SteadyMilliseconds;
    const int64_t startedAt = clock();
    int64_t pausedTotal = 0;
    int64_t pausedAt = 0;
    auto showPosition = [&] {
        const std::string title =
            paused ? GetText("Dialog", "Paused") : GetText("Dialog", "Convert Progress");
        dialog.setWindowTitle(WindowText(title + " " + ProgressText(lastShown, n)));
    };
    auto setPaused = [&](bool on) {
        if (on == paused) {
            return;
        }
        paused = on;
        if (on) {
            pausedAt = clock();
            PauseWorker(progress);
        } else {
            pausedTotal += clock() - pausedAt;
            ResumeWorker(progress);
        }
        pause->setText(WindowText(GetText("Dialog", on ? "Resume" : "Pause")));
        showPosition();
    };
    auto stopNow = [&] {
        stopped = true;
        RequestStop(progress);
        pause->setEnabled(false);
        stop->setEnabled(false);
    };
    auto askStop = [&]() -> bool {
        if (ended || asking) {
            return false;
        }
        asking = true;
        const bool wasPaused = paused;
        setPaused(true);
        const bool yes = AskWarningQuestion(&dialog, GetText("Msg", "Ask break conversion"));
        if (yes) {
            stopNow();
        } else if (!wasPaused) {
            setPaused(false);
        }
        asking = false;
        return yes;
    };
    QObject::connect(pause, &QPushButton::clicked, &dialog, [&] {
        if (!ended && !stopped) {
            setPaused(!paused);
        }
    });
    QObject::connect(stop, &QPushButton::clicked, &dialog, [&] {
        if (!ended && !stopped) {
            stopNow();
        }
    });
    if (!started) {
        pause->setEnabled(false);
        stop->setEnabled(false);
    }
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
            stopNow();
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
                showPosition();
                pathLine->setText(ToQt(ShortenPath(now.CurrentItem, budget)));
                bar->setValue(lastShown);
            }
            // The files before the one in hand are done; the estimate follows the clock
            // between two files too.
            const int64_t running = (paused ? pausedAt : clock()) - startedAt - pausedTotal;
            const int64_t remaining = RemainingMilliseconds(running, n, lastShown - 1);
            if (showTime && remaining >= 0) {
                timeLine->setText(ToQt(TimeLine(FormatRemainingTime(remaining))));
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
        pause->setEnabled(false);
        stop->setEnabled(false);
        mw.model->SetOutcomes(state.Outcomes);
        const OutcomeCounts counts = CountOutcomes(state.Outcomes);
        if (counts.failed > 0 || counts.skipped > 0) {
            // Pause and Stop have done their part: the summary takes their place.
            pause->hide();
            stop->hide();
            ShowRunSummary(mw, dialog, ok, bar);
        }
        ok->setEnabled(true);
        ok->setDefault(true);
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
    // The preference for older outputs; an unknown stored value overwrites, as by default.
    switch (mw.settings.ExistingOutputs) {
        case kExistingSkip:
            mw.state.Existing = ExistingOutputs::Skip;
            break;
        case kExistingRename:
            mw.state.Existing = ExistingOutputs::Rename;
            break;
        default:
            mw.state.Existing = ExistingOutputs::Overwrite;
            break;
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
