// The Convert command from the window: its checks with their warnings, and real runs of PICT
// files behind the progress dialog, checked on disk.
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "persist/language.h"
#include "test_support.h"
#include "ui/common/object_names.h"
#include "ui/main/file_list_model.h"
#include "ui/main/input_list_ui.h"
#include "ui/main/main_ids.h"
#include "ui/main/progress_text.h"
#include "ui_fixture.h"

using namespace tessaro;
using tessaro::test::ModalWatcher;
using tessaro::test::TempFolder;
using tessaro::test::WindowUnderTest;

namespace {

// What the progress dialog showed once the run had ended.
struct FinalDialog {
    // Set the first time the dialog is seen with OK enabled, so later calls leave the record
    // alone.
    bool seen = false;
    QString title;
    QString pathLine;
    QString timeLine;
    bool timeLineVisible = false;
    // The tests expect 50 when the time line is hidden and 60 when it is shown.
    int barY = 0;
    int barValue = 0;
    // The tests expect this to be the number of files plus one.
    int barMaximum = 0;
};

// Answers the progress dialog: once "OK" is enabled its texts are recorded and it is pressed.
void WatchProgressDialog(ModalWatcher& watcher, FinalDialog& final) {
    // Captures `final` by reference, so the record must outlive every call the watcher makes.
    watcher.onDialog = [&final](QWidget* dialog) {
        // Message boxes and other windows reach this callback too and are ignored.
        if (dialog->objectName() != ObjectName(ObjectKind::Window, kConvertProgressWindow)) {
            return;
        }
        auto* ok = FindByNumber<QPushButton>(dialog, ObjectKind::Control, kConvertOk);
        // OK is enabled only once the run has ended; until then, and after the first record, the
        // callback does nothing.
        if (ok == nullptr || !ok->isEnabled() || final.seen) {
            return;
        }
        final.seen = true;
        final.title = dialog->windowTitle();
        // The labels and the bar are used without a null check, because they are taken to exist
        // whenever the OK button does.
        final.pathLine =
            FindByNumber<QLabel>(dialog, ObjectKind::Control, kConvertPathLine)->text();
        auto* time = FindByNumber<QLabel>(dialog, ObjectKind::Control, kConvertTimeLine);
        final.timeLine = time->text();
        final.timeLineVisible = time->isVisible();
        auto* bar = FindByNumber<QProgressBar>(dialog, ObjectKind::Control, kConvertBar);
        final.barY = bar->y();
        final.barValue = bar->value();
        final.barMaximum = bar->maximum();
        // The click is deferred to the event loop, so it happens after the watcher's callback has
        // returned.
        QTimer::singleShot(0, ok, [ok] { ok->click(); });
    };
}

QStringList FilesIn(const std::string& folder) {
    // Files only, sorted by name, so expected lists must be written in that order.
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name);
}

// Makes `folder` the window's output folder, as if chosen in its box.
void UseOutputFolder(MainWindow& mw, const std::string& folder) {
    // Setting both the recent list and the state, then refilling the box, reproduces a choice made
    // in the window.
    mw.settings.RecentOutFolders = folder;
    mw.state.OutputFolder = folder;
    FillOutputFolderBox(mw);
}

// Queues every valid picture of the corpus; returns how many.
int QueueValidCorpus(MainWindow& mw) {
    const std::string valid = test::CorpusDir() + "/valid/";
    for (const QString& name : FilesIn(valid)) {
        AddInputFileToWindow(mw, valid + name.toStdString());
    }
    // Counts what actually entered the queue, so files that AddInputFileToWindow refused are not
    // included.
    return static_cast<int>(mw.state.Queue.Count());
}

}  // namespace

class ConvertTest : public QObject {
    Q_OBJECT

  private slots:
    void eachCheckStopsTheRunWithItsWarning() {
        TempFolder home;
        TempFolder files;
        // One byte is enough, because every case expects the run to stop with a warning before the
        // progress dialog finishes.
        test::WriteFile(files / "a.pict", "x");
        // An empty file stands for a watermark picture that cannot be loaded.
        test::WriteFile(files / "mark.png", "");
        // Each case starts with a.pict in the queue.
        struct Case {
            const char* name;
            std::function<void(MainWindow&)> prepare;
            const char* message;
            const char* status;
        };
        const Case cases[] = {
            {"empty queue", [](MainWindow& mw) { RunCommand(mw, kCmdNew); },
             "Warning: No input file(s) found. Please, add valid file(s) and try again!",
             "Conversion stopped"},
            {"no output folder",
             [&](MainWindow& mw) {
                 // kCmdNew empties the queue and, as the expected warning shows, the output
                 // folder; a.pict is put back straight into the queue so that only the folder
                 // check fails.
                 RunCommand(mw, kCmdNew);
                 mw.state.Queue.Add(files / "a.pict", "");
             },
             "Warning: The output folder's field is empty. Please, select existed output folder "
             "and try again!",
             "Conversion stopped"},
            {"missing output folder",
             [&](MainWindow& mw) { UseOutputFolder(mw, "/no/such/folder"); },
             "Warning: The following output folder is invalid or doesn't exist:\n/no/such/folder/"
             "\n\nPlease, correct the output path and try again!",
             "Conversion stopped"},
            {"resize width 0",
             [&](MainWindow& mw) {
                 // Each resize case turns resizing on with exactly one zero side.
                 mw.settings.DoImageResize = 1;
                 mw.settings.ImageWidth = 0;
                 mw.settings.ImageHeight = 10;
             },
             "Warning: Invalid resize width value!", "Conversion stopped"},
            {"resize height 0",
             [&](MainWindow& mw) {
                 mw.settings.DoImageResize = 1;
                 mw.settings.ImageWidth = 10;
                 mw.settings.ImageHeight = 0;
             },
             "Warning: Invalid resize height value!", "Conversion stopped"},
            {"no watermark picture",
             [&](MainWindow& mw) {
                 // Watermarking is set to 2 with no picture path; these two cases expect the
                 // status to stay at "Preparing...".
                 mw.settings.WatermarkDoWatermark = 2;
                 mw.settings.WatermarkImage.clear();
             },
             "Warning: Selected watermark image is invalid/empty!", "Preparing..."},
            {"empty watermark picture",
             [&](MainWindow& mw) {
                 mw.settings.WatermarkDoWatermark = 2;
                 mw.settings.WatermarkImage = files / "mark.png";
             },
             "Warning: Unable to load selected file as a watermark image: ", "Preparing..."},
        };
        for (const Case& c : cases) {
            // A fresh window for each case, all sharing one home folder.
            WindowUnderTest t(home.Path());
            AddInputFileToWindow(t.mw(), files / "a.pict");
            c.prepare(t.mw());
            ModalWatcher watcher;
            FinalDialog dialog;
            WatchProgressDialog(watcher, dialog);
            RunCommand(t.mw(), kCmdConvert);
            // Exactly one warning per case; the case name is printed when the count is wrong.
            QVERIFY2(watcher.messages.size() == 1, c.name);
            // rfind(..., 0) == 0 is a prefix test, so a warning may go on past the expected text,
            // as the file name after the empty watermark warning does.
            QVERIFY2(watcher.messages.front().rfind(c.message, 0) == 0,
                     watcher.messages.front().c_str());
            QCOMPARE(t.mw().status->text(), QString::fromLatin1(c.status));
            // The progress dialog never reached its end with OK enabled.
            QVERIFY(!dialog.seen);
        }
    }

    void corpusFilesConvertedFromTheWindow() {
        if (test::CorpusDir().empty()) {
            QSKIP("PICT corpus not found at " TESSARO_CORPUS_DIR ", skipped");
        }
        TempFolder home;
        TempFolder out;
        // The output format is set before the window is built from the settings.
        WindowUnderTest t(home.Path(), [](ConverterSettings& s) { s.OutputFormatExt = "png"; });
        MainWindow& mw = t.mw();
        const std::string valid = test::CorpusDir() + "/valid/";
        QVERIFY(AddInputFileToWindow(mw, valid + "psharp-rgb24.pict"));
        QVERIFY(AddInputFileToWindow(mw, valid + "psharp-pal8.pct"));
        // A file that is no picture fails alone, quickly, as the last one.
        TempFolder in;
        test::WriteFile(in / "broken.pict", "not a picture");
        QVERIFY(AddInputFileToWindow(mw, in / "broken.pict"));
        UseOutputFolder(mw, out.Path());

        ModalWatcher watcher;
        FinalDialog final;
        WatchProgressDialog(watcher, final);
        RunCommand(mw, kCmdConvert);
        QVERIFY(watcher.messages.empty());
        QVERIFY(final.seen);
        // All three files count as processed in the title, the broken one included.
        QCOMPARE(final.title, QStringLiteral("Conversion complete (3/3)"));
        QCOMPARE(final.pathLine, QStringLiteral("Files converted: 2 of 3"));
        // Three files keep the time line hidden; fourFilesHideTheTimeLineFiveShowIt sets the
        // threshold between four and five.
        QVERIFY(!final.timeLineVisible);
        QCOMPARE(final.barY, 50);
        // Three files, so the finished bar stands at 3 + 1 = 4.
        QCOMPARE(final.barValue, 4);
        QCOMPARE(mw.status->text(), QStringLiteral("Conversion complete"));
        // The broken input leaves no file, and each output takes its input's name with the png
        // extension.
        QCOMPARE(FilesIn(out.Path()), (QStringList{"psharp-pal8.png", "psharp-rgb24.png"}));
        for (const char* name : {"psharp-pal8.png", "psharp-rgb24.png"}) {
            QVERIFY(!test::Identify(out / name, "%w %h").empty());
        }
        // The queue stays for another run, and the folder is now a recent one.
        QCOMPARE(mw.state.Queue.Count(), size_t{3});
        // rfind(..., 0) == 0: the output folder now begins the recent list.
        QCOMPARE(mw.settings.RecentOutFolders.rfind(out.Path(), 0), size_t{0});
    }

    void closingTheMainWindowDuringARunAsksFirst() {
        if (test::CorpusDir().empty()) {
            QSKIP("PICT corpus not found at " TESSARO_CORPUS_DIR ", skipped");
        }
        // Run once answering No to the break question and once answering Yes.
        for (bool yes : {false, true}) {
            TempFolder home;
            TempFolder out;
            WindowUnderTest t(home.Path(), [](ConverterSettings& s) { s.OutputFormatExt = "bmp"; });
            MainWindow& mw = t.mw();
            const int total = QueueValidCorpus(mw);
            UseOutputFolder(mw, out.Path());

            // `yes` is the answer the watcher gives to the question it records.
            ModalWatcher watcher(yes);
            bool closeAsked = false;
            FinalDialog final;
            watcher.onDialog = [&](QWidget* dialog) {
                // The window is closed only once, the first time the dialog shows a run in
                // progress.
                if (!closeAsked && dialog->windowTitle().startsWith("Converting")) {
                    closeAsked = true;
                    // Deferred so the close request arrives from the event loop while the run is
                    // going on.
                    QTimer::singleShot(0, mw.window, [&mw] { mw.window->close(); });
                    return;
                }
                auto* ok = FindByNumber<QPushButton>(dialog, ObjectKind::Control, kConvertOk);
                if (ok->isEnabled() && !final.seen) {
                    final.seen = true;
                    final.title = dialog->windowTitle();
                    QTimer::singleShot(0, ok, [ok] { ok->click(); });
                }
            };
            RunCommand(mw, kCmdConvert);
            // A fast run can end before the dialog is caught converting; the test is then skipped,
            // not failed.
            if (!closeAsked) {
                QSKIP("the run ended before the window could be closed");
            }
            QCOMPARE(watcher.messages,
                     (std::vector<std::string>{"Warning: Do you want to break the conversion?"}));
            const QStringList written = FilesIn(out.Path());
            if (yes) {
                // Stopped after the file in hand; the window closed with the dialog.
                QVERIFY(!mw.window->isVisible());
                // Fewer outputs than queued files show the run stopped early.
                QVERIFY(written.size() < total);
                QCOMPARE(mw.status->text(), QStringLiteral("Conversion stopped"));
            } else {
                QVERIFY(mw.window->isVisible());
                // With No, the run goes on to its normal end.
                QVERIFY(final.title.startsWith("Conversion complete ("));
            }
            // Whatever was written is whole.
            for (const QString& name : written) {
                // identify gives "" for a file it cannot read, so each written file must open as a
                // picture.
                QVERIFY2(!test::Identify(out / name.toStdString(), "%w").empty(), qPrintable(name));
            }
        }
    }

    // A request to end the program (a signal) during a run stops it after the file in hand
    // without a question, and the window closes when the run has ended.
    void endingDuringARunStopsItWithoutAsking() {
        if (test::CorpusDir().empty()) {
            QSKIP("PICT corpus not found at " TESSARO_CORPUS_DIR ", skipped");
        }
        TempFolder home;
        TempFolder out;
        WindowUnderTest t(home.Path(), [](ConverterSettings& s) { s.OutputFormatExt = "bmp"; });
        MainWindow& mw = t.mw();
        const int total = QueueValidCorpus(mw);
        UseOutputFolder(mw, out.Path());

        // No question is expected on this path; the message list is checked to be empty below.
        ModalWatcher watcher(true);
        bool ended = false;
        watcher.onDialog = [&](QWidget* dialog) {
            if (!ended && dialog->windowTitle().startsWith("Converting")) {
                ended = true;
                // EndForTermination is the window's path for a request to end the program, called
                // here from the event loop during the run.
                QTimer::singleShot(0, mw.window, [&mw] { EndForTermination(mw); });
            }
        };
        RunCommand(mw, kCmdConvert);
        // Skipped when the request came too late to stop anything.
        if (!ended || mw.status->text() == QStringLiteral("Conversion complete")) {
            QSKIP("the run ended before the request came");
        }
        QCOMPARE(watcher.messages, std::vector<std::string>{});
        QVERIFY(!mw.window->isVisible());
        QVERIFY(FilesIn(out.Path()).size() < total);
        QCOMPARE(mw.status->text(), QStringLiteral("Conversion stopped"));
        // The stop flag has been cleared once the run ended.
        QVERIFY(!mw.stopWorkNow);
    }

    // Every file not converted is marked in its row with its reason, and the dialog ends with
    // the counts and the copyable list; "Remove Converted" leaves only the files to look at.
    void failedFilesMarkedAndSummarised() {
        if (test::CorpusDir().empty()) {
            QSKIP("PICT corpus not found at " TESSARO_CORPUS_DIR ", skipped");
        }
        TempFolder home;
        TempFolder out;
        WindowUnderTest t(home.Path(), [](ConverterSettings& s) { s.OutputFormatExt = "png"; });
        MainWindow& mw = t.mw();
        const std::string valid = test::CorpusDir() + "/valid/";
        // One valid file, so that at least one conversion succeeds.
        QVERIFY(AddInputFileToWindow(mw, valid + "psharp-pal8.pct"));
        const std::string malformed = test::CorpusDir() + "/malformed/";
        // Every malformed file is queued; the ones AddInputFileToWindow refuses simply do not
        // enter the queue.
        for (const QString& name : FilesIn(malformed)) {
            AddInputFileToWindow(mw, malformed + name.toStdString());
        }
        UseOutputFolder(mw, out.Path());

        ModalWatcher watcher;
        QString counts;
        QString listed;
        bool ended = false;
        watcher.onDialog = [&](QWidget* dialog) {
            auto* ok = FindByNumber<QPushButton>(dialog, ObjectKind::Control, kConvertOk);
            // Dialogs without this button, such as message boxes, give null and are skipped.
            if (ok == nullptr || !ok->isEnabled() || ended) {
                return;
            }
            ended = true;
            counts =
                FindByNumber<QLabel>(dialog, ObjectKind::Control, kConvertSummaryCounts)->text();
            listed = FindByNumber<QPlainTextEdit>(dialog, ObjectKind::Control, kConvertFailedList)
                         ->toPlainText();
            // Stop is disabled once the run has ended.
            QVERIFY(
                !FindByNumber<QPushButton>(dialog, ObjectKind::Control, kConvertStop)->isEnabled());
            // Remove Converted is pressed while the summary is still open, before OK.
            FindByNumber<QPushButton>(dialog, ObjectKind::Control, kConvertRemoveConverted)
                ->click();
            QTimer::singleShot(0, ok, [ok] { ok->click(); });
        };
        RunCommand(mw, kCmdConvert);
        QVERIFY(ended);

        int converted = 0;
        int failed = 0;
        QStringList lines;
        // The recorded outcomes are walked in their stored order, and the expected list is built
        // in that same order.
        for (const FileOutcome& outcome : mw.state.Outcomes) {
            if (outcome.result == FileOutcome::Result::Converted) {
                ++converted;
                // Each converted input must have left the queue.
                QVERIFY(!mw.state.Queue.Contains(outcome.input));
                continue;
            }
            QCOMPARE(outcome.result, FileOutcome::Result::Failed);
            QVERIFY2(!outcome.reason.empty(), outcome.input.c_str());
            ++failed;
            // Each expected list line is the input path, a tab and "Failed: " followed by the
            // reason.
            const QString reason = "Failed: " + QString::fromStdString(outcome.reason);
            lines << QString::fromStdString(outcome.input) + "\t" + reason;
        }
        QVERIFY(converted >= 1);
        // The lower bound depends on how many malformed files the corpus holds.
        QVERIFY(failed >= 30);
        QCOMPARE(
            counts,
            QStringLiteral("Converted: %1   Failed: %2   Skipped: 0").arg(converted).arg(failed));
        // Every line of the list, the last one included, ends with "\n".
        QCOMPARE(listed, lines.join("\n") + "\n");
        // The converted rows are gone; each remaining row carries its mark and reason.
        QCOMPARE(mw.model->Count(), failed);
        for (int row = 0; row < mw.model->Count(); ++row) {
            QCOMPARE(mw.model->MarkOf(row), FileListModel::Mark::Failed);
            const QModelIndex index = mw.model->index(row, 0);
            QCOMPARE(index.data(Qt::ToolTipRole).toString(),
                     mw.model->Text(row) + "\n" + mw.model->ReasonOf(row));
            // Matching against these lines shows that ReasonOf carries the same "Failed: " prefix.
            QVERIFY(lines.contains(mw.model->Text(row) + "\t" + mw.model->ReasonOf(row)));
        }
        // Only the failed inputs are left in the queue.
        QCOMPARE(mw.state.Queue.Count(), static_cast<size_t>(failed));
    }

    // The estimate is the run's own time per finished file times the files still to come,
    // read from the window's clock; Pause holds the run and says so, Stop ends it.
    void estimateFromTheClockPauseAndStop() {
        TempFolder home;
        TempFolder in;
        TempFolder out;
        constexpr int kFiles = 12;
        WindowUnderTest t(home.Path(), [](ConverterSettings& s) { s.OutputFormatExt = "bmp"; });
        MainWindow& mw = t.mw();
        // Pictures large enough for the watch to catch the run in its middle.
        test::MakePict("gradient:red-blue[1200x900]", in / "p0.pict");
        const std::string picture = test::ReadFile(in / "p0.pict");
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = in / ("p" + std::to_string(i) + ".pict");
            test::WriteFile(path, picture);
            QVERIFY(AddInputFileToWindow(mw, path));
        }
        UseOutputFolder(mw, out.Path());
        // The run starts at 0; every later reading says 84 seconds have passed.
        bool started = false;
        // Replaces the window's clock: the first reading is 0 and every later one is 84000, that
        // is 84 seconds in milliseconds.
        mw.clock = [&started]() -> int64_t {
            const int64_t now = started ? 84000 : 0;
            started = true;
            return now;
        };

        ModalWatcher watcher;
        bool checked = false;
        bool pausedSeen = false;
        QString finalTitle;
        watcher.onDialog = [&](QWidget* dialog) {
            auto* pause = FindByNumber<QPushButton>(dialog, ObjectKind::Control, kConvertPause);
            auto* stop = FindByNumber<QPushButton>(dialog, ObjectKind::Control, kConvertStop);
            auto* ok = FindByNumber<QPushButton>(dialog, ObjectKind::Control, kConvertOk);
            // Once the run has ended, the title is recorded and OK pressed, once only.
            if (ok->isEnabled()) {
                if (finalTitle.isEmpty()) {
                    finalTitle = dialog->windowTitle();
                    QTimer::singleShot(0, ok, [ok] { ok->click(); });
                }
                return;
            }
            const QString title = dialog->windowTitle();
            // Reads the number of the file in hand from a title such as "Converting (3/12)": the
            // text between the last "(" and the "/" after it, here 3.
            const int open = title.lastIndexOf('(');
            const int index = title.mid(open + 1, title.indexOf('/', open) - open - 1).toInt();
            // After the estimate has been checked, later updates are left alone.
            if (checked) {
                return;
            }
            // The first update while the run is going pauses it once, and the title and button
            // change at once.
            if (!pausedSeen) {
                pause->click();
                pausedSeen = true;
                QVERIFY(dialog->windowTitle().startsWith("Paused ("));
                QCOMPARE(pause->text(), QStringLiteral("Resume"));
                return;
            }
            // The file in hand is number `index`, so below 2 no file is finished yet; each click
            // toggles between pausing and resuming.
            if (index < 2) {
                // Lets the run go on until a file is done, holding it now and then so that
                // the watch sees it in the middle.
                pause->click();
                return;
            }
            checked = true;
            // With index 3: done is 2 and the expected remaining time is 84000 * (12 - 2) / 2 =
            // 420000 ms, in integer arithmetic.
            const int done = index - 1;
            const QString expected = QString::fromStdString(
                "Time Remaining: " + FormatRemainingTime(84000 * (kFiles - done) / done));
            QCOMPARE(FindByNumber<QLabel>(dialog, ObjectKind::Control, kConvertTimeLine)->text(),
                     expected);
            stop->click();
            // Pause is disabled as soon as Stop is pressed.
            QVERIFY(!pause->isEnabled());
        };
        RunCommand(mw, kCmdConvert);
        if (!checked) {
            QSKIP("the run ended before a file was done while the dialog was watched");
        }
        QVERIFY(pausedSeen);
        // The stopped run still ends with OK, under a "Conversion stopped (" title.
        QVERIFY(finalTitle.startsWith("Conversion stopped ("));
        QCOMPARE(mw.status->text(), QStringLiteral("Conversion stopped"));
        QVERIFY(FilesIn(out.Path()).size() < kFiles);
    }

    // The preference for outputs from before the run: replaced, left alone (the input
    // counted as skipped) or kept beside a renamed output.
    void existingOutputsFollowThePreference() {
        TempFolder home;
        TempFolder in;
        test::MakePict("xc:blue[6x4]", in / "p.pict");
        // ExistingOutputs choices 0, 1 and 2, with the files expected afterwards, whether the old
        // p.bmp survives and the input's outcome.
        const struct {
            int8_t choice;
            QStringList files;
            bool oldKept;
            FileOutcome::Result result;
        } cases[] = {
            {0, {"p.bmp"}, false, FileOutcome::Result::Converted},
            {1, {"p.bmp"}, true, FileOutcome::Result::Skipped},
            {2, {"p (2).bmp", "p.bmp"}, true, FileOutcome::Result::Converted},
        };
        for (const auto& c : cases) {
            TempFolder out;
            // "old" marks the existing output, so its survival can be checked after the run.
            test::WriteFile(out / "p.bmp", "old");
            WindowUnderTest t(home.Path(), [&c](ConverterSettings& s) {
                s.OutputFormatExt = "bmp";
                s.ExistingOutputs = c.choice;
            });
            MainWindow& mw = t.mw();
            QVERIFY(AddInputFileToWindow(mw, in / "p.pict"));
            UseOutputFolder(mw, out.Path());
            ModalWatcher watcher;
            FinalDialog final;
            WatchProgressDialog(watcher, final);
            RunCommand(mw, kCmdConvert);
            QVERIFY(final.seen);
            QCOMPARE(FilesIn(out.Path()), c.files);
            QCOMPARE(test::ReadFile(out / "p.bmp") == "old", c.oldKept);
            // The single input's outcome.
            QCOMPARE(mw.state.Outcomes.front().result, c.result);
        }
    }

    void fourFilesHideTheTimeLineFiveShowIt() {
        TempFolder home;
        TempFolder in;
        TempFolder out;
        // The five pictures are made once and shared by both runs.
        for (int i = 0; i < 5; ++i) {
            test::MakePict("xc:blue[6x4]", in / ("p" + std::to_string(i) + ".pict"));
        }
        // The second run writes into the folder the first filled; the expected five files and "5
        // of 5" show the earlier outputs were replaced.
        for (int count : {4, 5}) {
            WindowUnderTest t(home.Path(), [](ConverterSettings& s) { s.OutputFormatExt = "bmp"; });
            MainWindow& mw = t.mw();
            for (int i = 0; i < count; ++i) {
                AddInputFileToWindow(mw, in / ("p" + std::to_string(i) + ".pict"));
            }
            // Typed without its final "/": the run adds it.
            UseOutputFolder(mw, out.Path().substr(0, out.Path().size() - 1));
            ModalWatcher watcher;
            FinalDialog final;
            WatchProgressDialog(watcher, final);
            RunCommand(mw, kCmdConvert);
            QVERIFY(final.seen);
            const QString n = QString::number(count);
            QCOMPARE(final.title, "Conversion complete (" + n + "/" + n + ")");
            QCOMPARE(final.pathLine, "Files converted: " + n + " of " + n);
            // The time line appears only with five files.
            QCOMPARE(final.timeLineVisible, count == 5);
            QCOMPARE(final.barY, count == 5 ? 60 : 50);
            // Here the maximum is checked directly: count + 1.
            QCOMPARE(final.barMaximum, count + 1);
            if (count == 5) {
                // At the end nothing remains, so the estimate reads zero.
                QCOMPARE(final.timeLine, QStringLiteral("Time Remaining: 00:00:00"));
            }
            QCOMPARE(FilesIn(out.Path()).size(), count);
        }
    }
};

int main(int argc, char** argv) {
    // The offscreen platform lets the windows exist without a display; it must be set before the
    // application object is made.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication rather than QGuiApplication, because the window under test is built from
    // widgets.
    QApplication app(argc, argv);
    ConvertTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "convert_test.moc"
