// The main window as a user meets it, on Qt's offscreen platform: controls found by their
// numbers, the layout figures, the commands' effects on queue, list and settings, dropped
// files, the list runners and the recent folders.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/formats.h"
#include "app/globals.h"
#include "persist/language.h"
#include "pict/decode.h"
#include "test_support.h"
#include "ui/common/object_names.h"
#include "ui/main/commands.h"
#include "ui/main/file_list_model.h"
#include "ui/main/input_list_ui.h"
#include "ui/main/layout.h"
#include "ui/main/main_ids.h"
#include "ui/main/open_requests.h"
#include "ui/main/preview_pane.h"
#include "ui/main/progress_text.h"
#include "ui/main/recent_folders.h"
#include "ui/main/window_front_end.h"
#include "ui_fixture.h"

using namespace tessaro;
using tessaro::test::ModalWatcher;
using tessaro::test::TempFolder;
using tessaro::test::WindowUnderTest;

namespace {

// Opens in binary mode and truncates, so the file holds exactly `bytes`; an empty string leaves a
// zero-length file, which AddInputFileToWindow refuses in the New test.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the list's display text row by row, in model order, so a test can compare it with
// QueuePaths and see that list and queue still match entry for entry.
std::vector<std::string> Rows(MainWindow& mw) {
    std::vector<std::string> rows;
    for (int i = 0; i < mw.model->Count(); ++i) {
        rows.push_back(mw.model->Text(i).toStdString());
    }
    return rows;
}

// Collects the queue's paths in the order Entries() yields them, for comparison with Rows.
std::vector<std::string> QueuePaths(const RunState& state) {
    std::vector<std::string> paths;
    for (const auto& entry : state.Queue.Entries()) {
        paths.push_back(entry.path);
    }
    return paths;
}

// Six small files with an accepted extension in `folder`, added one by one.
std::vector<std::string> AddSixFiles(MainWindow& mw, const TempFolder& folder) {
    std::vector<std::string> paths;
    for (int i = 1; i <= 6; ++i) {
        // The names run f1.pict to f6.pict, and each file holds one byte so it is not refused as
        // empty; the first file added also chooses the output folder.
        const std::string path = folder / ("f" + std::to_string(i) + ".pict");
        WriteBytes(path, "x");
        paths.push_back(path);
        // The return value is not checked here, so a test that needs all six rows checks the
        // model's count itself.
        AddInputFileToWindow(mw, path);
    }
    return paths;
}

void SelectRows(MainWindow& mw, std::initializer_list<int> rows) {
    // Clears first, so afterwards exactly the given rows are selected; the current index and the
    // focus are left as they were.
    mw.list->clearSelection();
    for (int row : rows) {
        // Select together with Rows marks the whole row, which is what selectedRows() later
        // counts.
        mw.list->selectionModel()->select(mw.model->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

QStringList ActionTexts(const QList<QAction*>& actions) {
    QStringList texts;
    for (QAction* action : actions) {
        // Without the mnemonic marks, which the menus test checks on their own.
        QString text = action->text();
        // The lookahead drops an ampersand only when a character other than another ampersand
        // follows: "&File" becomes "File", while "Save && Quit" keeps one ampersand and becomes
        // "Save & Quit".
        text.remove(QRegularExpression(QStringLiteral("&(?=[^&])")));
        // A separator has no text of its own, so it is written as "---" to keep its place in the
        // expected lists.
        texts << (action->isSeparator() ? QStringLiteral("---") : text);
    }
    return texts;
}

}  // namespace

// QTest::qExec runs each private slot as one test case. Every case builds its own TempFolder home
// and WindowUnderTest, so settings, lists and config files do not carry over from one case to the
// next.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void controlsCarryTheirNumbers() {
        TempFolder home;
        WindowUnderTest t(home.Path());
        QMainWindow* window = t.mw().window;
        // Pairs an object kind with its number; FindByNumber looks the object up under the name
        // ObjectName builds from the same pair.
        struct Expected {
            ObjectKind kind;
            int number;
        };
        const Expected expected[] = {
            {ObjectKind::Window, kMainWindow},
            {ObjectKind::Control, kClientArea},
            {ObjectKind::Control, kFileList},
            {ObjectKind::Control, kOutputFolderCaption},
            {ObjectKind::Control, kOutputFolderBox},
            {ObjectKind::Control, kOutputFormatCaption},
            {ObjectKind::Control, kOutputFormatBox},
            {ObjectKind::Control, kConvertButton},
            {ObjectKind::Toolbar, kMainToolbar},
            {ObjectKind::Toolbar, kOutputFolderToolbar},
            {ObjectKind::Toolbar, kOutputFormatToolbar},
            {ObjectKind::StatusBar, 0},
            {ObjectKind::Menu, kMainMenu},
            {ObjectKind::Menu, kListPopupMenu},
        };
        for (const Expected& e : expected) {
            // The failure message is the looked-up name, so a missing control is reported by the
            // name it should carry.
            QVERIFY2(FindByNumber<QObject>(window, e.kind, e.number) != nullptr,
                     qPrintable(ObjectName(e.kind, e.number)));
        }
        // Every command but 8 (toolbar 3 only) is a menu item.
        for (const CommandRow& row : CommandRows()) {
            if (row.id != kCmdOutputFormatOptions) {
                QVERIFY2(FindByNumber<QAction>(window, ObjectKind::Command, row.id) != nullptr,
                         qPrintable(QString::number(row.id)));
            }
        }
        // The captions are compared as literal English text.
        QCOMPARE(window->windowTitle(), QStringLiteral("Tessaro 2.4"));
        QCOMPARE(t.mw().status->text(), QStringLiteral("Ready"));
        QCOMPARE(t.mw().folderCaption->text(), QStringLiteral("Output Folder:"));
        QCOMPARE(t.mw().formatCaption->text(), QStringLiteral("Output Format:"));
        QCOMPARE(t.mw().model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Filename"));
    }

    void menusToolbarAndShortcutCaptions() {
        TempFolder home;
        WindowUnderTest t(home.Path());
        const QList<QMenu*> menus =
            t.mw().window->menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        QStringList titles;
        // The titles keep their mnemonic marks here, unlike the item texts that pass through
        // ActionTexts.
        for (QAction* action : t.mw().window->menuBar()->actions()) {
            titles << action->text();
        }
        QCOMPARE(titles, (QStringList{"&File", "&Edit", "&Converter", "&Help"}));
        // Menus are reached by their position in the menu bar, so these lookups depend on the
        // title order checked just above; the shortcut follows the item text after a tab.
        const QStringList file =
            ActionTexts(t.mw().window->menuBar()->actions()[0]->menu()->actions());
        QCOMPARE(file,
                 (QStringList{"New\tCtrl+N", "---", "Add Input Files...", "Select Output Folder...",
                              "---", "Import Files...", "Export Files...", "---", "Exit\tAlt+X"}));
        const QStringList edit =
            ActionTexts(t.mw().window->menuBar()->actions()[1]->menu()->actions());
        QCOMPARE(edit,
                 (QStringList{"Copy\tCtrl+C", "Delete\tCtrl+Del", "---", "Select All\tCtrl+A"}));
        // The list's popup offers the same items as the Edit menu, in the same order.
        QCOMPARE(ActionTexts(t.mw().popup->actions()), edit);
        const QStringList converter =
            ActionTexts(t.mw().window->menuBar()->actions()[2]->menu()->actions());
        QCOMPARE(converter, (QStringList{"Convert\tF5", "---", "Find a File Converter...", "---",
                                         "Preferences..."}));
        const QStringList help =
            ActionTexts(t.mw().window->menuBar()->actions()[3]->menu()->actions());
        QCOMPARE(help, (QStringList{"User Manual...\tF1", "---", "Send Feedback",
                                    "Visit the Program's Homepage", "Check For a New Version",
                                    "---", "About..."}));
        QStringList tips;
        // Toolbar buttons are identified by tooltip, since their text is not what the user sees.
        for (QAction* action : t.mw().toolbar->actions()) {
            tips << (action->isSeparator() ? QStringLiteral("---") : action->toolTip());
        }
        QCOMPARE(tips, (QStringList{"New", "Add Input Files...", "Select Output Folder...", "---",
                                    "Preferences...", "---", "Convert", "---", "User Manual...",
                                    "Send Feedback", "Visit the Program's Homepage",
                                    "Check For a New Version"}));
        QCOMPARE(t.mw().formatToolbar->actions().front()->toolTip(), QStringLiteral("Options..."));
        // Every menu item has its picture.
        for (QAction* action : t.mw().window->menuBar()->actions()[0]->menu()->actions()) {
            QVERIFY(action->isSeparator() || !action->icon().isNull());
        }
        // 23 image formats and the two documents, the default selected, each with its picture.
        QCOMPARE(t.mw().formatBox->count(), 25);
        QCOMPARE(t.mw().formatBox->itemText(0), QStringLiteral("BMP (Windows or OS/2 Bitmap)"));
        QCOMPARE(t.mw().formatBox->itemText(24), QStringLiteral("PDF (Portable Document Format)"));
        QVERIFY(!t.mw().formatBox->itemIcon(22).isNull());
        QVERIFY(!t.mw().formatBox->itemIcon(24).isNull());
    }

    void layoutFollowsTheWindowSize() {
        TempFolder home;
        WindowUnderTest t(home.Path());
        MainWindow& mw = t.mw();
        // Checked before the first resize, so this is the minimum the window is built with.
        QCOMPARE(mw.window->minimumSize(), QSize(510, 330));
        mw.window->resize(800, 600);
        // Lets the resize event and the layout pass run before the geometry is read.
        QCoreApplication::processEvents();
        // The widths and x positions match the numbers layoutRulesAsNumbers expects from the rules
        // for an 800 by 600 window.
        QCOMPARE(mw.list->width(), 670);
        QCOMPARE(mw.list->columnWidth(0), 640);
        QCOMPARE(mw.convertButton->x(), 690);
        QCOMPARE(mw.folderBox->width(), 670);
        QCOMPARE(mw.folderToolbar->x(), 686);
        // The rows keep their distance to the status bar: B is the client area's height.
        const int b = mw.client->height();
        // The three figures are measured from the bottom of the client area, so they hold whatever
        // height the menu, toolbar and status bar take.
        QCOMPARE(mw.formatBox->y(), b - 39);
        QCOMPARE(mw.folderBox->y(), b - 79);
        QCOMPARE(mw.list->height(), b - 109);
        // The request is below the minimum size, so the window keeps at least 510 by 330.
        mw.window->resize(300, 200);
        QCoreApplication::processEvents();
        QVERIFY(mw.window->width() >= 510 && mw.window->height() >= 330);
    }

    // A caption ends where its box begins, whatever the font; a large one takes height from
    // the list instead of hiding under the box.
    void captionsFitTheirFont() {
        const QFont before = QApplication::font();
        // 0 keeps the application's font unchanged; 11 and 16 set larger point sizes.
        for (int points : {0, 11, 16}) {
            QFont font = before;
            if (points != 0) {
                font.setPointSize(points);
            }
            // Set before the window is built, so every caption is laid out with this font from the
            // start.
            QApplication::setFont(font);
            TempFolder home;
            WindowUnderTest t(home.Path());
            MainWindow& mw = t.mw();
            const int text = QFontMetrics(mw.folderCaption->font()).height();
            for (const auto& [caption, box] : {std::pair{mw.folderCaption, mw.folderBox},
                                               std::pair{mw.formatCaption, mw.formatBox}}) {
                // QRect::bottom() is y + height - 1, so the equality says the caption's last pixel
                // row lies directly above its box: no gap and no overlap.
                QCOMPARE(caption->geometry().bottom() + 1, box->y());
                QVERIFY(caption->height() >= text);
            }
            // The list ends above the first caption, so a taller caption shortens the list rather
            // than overlapping it.
            QVERIFY(mw.list->geometry().bottom() < mw.folderCaption->y());
            QVERIFY(mw.folderBox->geometry().bottom() < mw.formatCaption->y());
            QCOMPARE(mw.formatBox->y(), mw.client->height() - 39);
        }
        // Restores the font so the cases that follow see the default metrics again.
        QApplication::setFont(before);
    }

    // A stored place off every screen, or larger than the screen, is brought onto it.
    void windowPlacedOnTheAvailableScreen() {
        // Two screens side by side: the second begins at x = 1024 and ends at 1824.
        const std::vector<QRect> screens = {{0, 0, 1024, 740}, {1024, 0, 800, 600}};
        const struct {
            QRect wanted;
            QRect placed;
        } cases[] = {
            {{100, 100, 600, 400}, {100, 100, 600, 400}},    // as stored
            {{5000, 3000, 600, 400}, {424, 340, 600, 400}},  // a monitor that is gone
            {{-900, -50, 600, 400}, {0, 0, 600, 400}},       // above and left of all
            {{1500, 100, 600, 400}, {1224, 100, 600, 400}},  // mostly on the second screen
            {{100, 100, 3000, 2000}, {0, 0, 1024, 740}},     // larger than the screen
        };
        for (const auto& c : cases) {
            QCOMPARE(PlaceOnScreen(c.wanted, screens), c.placed);
        }
        // With no screens given, the wanted rectangle comes back unchanged.
        QCOMPARE(PlaceOnScreen({5, 5, 600, 400}, {}), QRect(5, 5, 600, 400));
        // The real window on the offscreen screen.
        TempFolder home;
        // The stored place is far off the offscreen platform's screen, so the window must be moved
        // on opening.
        WindowUnderTest t(home.Path(), [](ConverterSettings& s) {
            s.X = 9000;
            s.Y = 7000;
        });
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // frameGeometry includes the frame, so the whole window, not only its client area, has to
        // fit the available area.
        QVERIFY(area.contains(t.mw().window->frameGeometry()));
    }

    void layoutRulesAsNumbers() {
        // 800 x 600 with a 20-pixel menu, a 40-pixel toolbar and a 20-pixel status bar.
        const LayoutMetrics m{20, 40, 20};
        struct Case {
            LayoutObject object;
            Rect before;
            Rect after;
        };
        const Case cases[] = {
            {LayoutObject::FileList, {10, 10, 380, 100}, {10, 10, 670, 411}},
            {LayoutObject::ListColumn, {0, 0, 290, 0}, {0, 0, 640, 0}},
            {LayoutObject::OutputFolderBox, {10, 130, 380, 21}, {10, 441, 670, 21}},
            {LayoutObject::OutputFormatToolbar, {396, 169, 24, 24}, {686, 480, 24, 24}},
            {LayoutObject::ConvertButton, {400, 10, 100, 100}, {690, 10, 100, 100}},
        };
        for (const Case& c : cases) {
            // A missing rule fails the QVERIFY below before it can be dereferenced.
            const LayoutRule* rule = FindLayoutRule(LayoutPassRules(), c.object);
            QVERIFY(rule != nullptr);
            // The result depends on the window size and the metrics, not on the "before" position;
            // only the sizes that the rules keep are carried over.
            QCOMPARE(ApplyLayoutRule(*rule, c.before, 800, 600, m), c.after);
        }
    }

    void newCommandEmptiesQueueListAndFolderBox() {
        TempFolder home;
        TempFolder files;
        WindowUnderTest t(home.Path());
        MainWindow& mw = t.mw();
        AddSixFiles(mw, files);
        QCOMPARE(mw.model->Count(), 6);
        QCOMPARE(mw.state.Queue.Count(), size_t{6});
        // The first file chose the output folder: its own folder.
        QCOMPARE(mw.folderBox->currentText().toStdString(), files.Path());
        QCOMPARE(mw.state.OutputFolder, files.Path());
        // The same file again, an empty file and another extension add nothing.
        WriteBytes(files / "empty.pict", "");
        WriteBytes(files / "other.png", "x");
        // Each of the three is refused: f1.pict is already listed, empty.pict has no bytes, and
        // .png is not an accepted input extension.
        QVERIFY(!AddInputFileToWindow(mw, files / "f1.pict"));
        QVERIFY(!AddInputFileToWindow(mw, files / "empty.pict"));
        QVERIFY(!AddInputFileToWindow(mw, files / "other.png"));
        QCOMPARE(mw.model->Count(), 6);
        // New empties the list, the queue and the folder box's text, and puts "Ready" back in the
        // status bar.
        RunCommand(mw, kCmdNew);
        QCOMPARE(mw.model->Count(), 0);
        QCOMPARE(mw.state.Queue.Count(), size_t{0});
        QCOMPARE(mw.folderBox->currentText(), QString());
        QCOMPARE(mw.status->text(), QStringLiteral("Ready"));
        // The recent folder stays in the list.
        QCOMPARE(mw.folderBox->count(), 1);
    }

    void deleteCopyAndSelectAllWorkOnTheFocusedList() {
        TempFolder home;
        TempFolder files;
        WindowUnderTest t(home.Path());
        MainWindow& mw = t.mw();
        const std::vector<std::string> paths = AddSixFiles(mw, files);
        // Focus only reaches a widget in an active window, and the edit commands check which
        // widget has it.
        mw.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mw.window));

        // Without the list's focus the edit commands do nothing.
        mw.folderBox->setFocus();
        // With the folder box focused, Select All leaves the list without a selection.
        RunCommand(mw, kCmdSelectAll);
        QCOMPARE(mw.list->selectionModel()->selectedRows().size(), 0);

        mw.list->setFocus();
        QVERIFY(mw.list->hasFocus());
        SelectRows(mw, {1, 4});
        QApplication::clipboard()->clear();
        RunCommand(mw, kCmdCopy);
        // The selected paths are joined in row order with CRLF, with no separator after the last
        // one.
        QCOMPARE(QApplication::clipboard()->text().toStdString(), paths[1] + "\r\n" + paths[4]);

        // Rows 2 and 5 of 6 go from list and queue; the row after the fifth is selected.
        RunCommand(mw, kCmdDelete);
        // Rows 1 and 4 are gone, so old rows 0, 2, 3 and 5 remain.
        const std::vector<std::string> left = {paths[0], paths[2], paths[3], paths[5]};
        QCOMPARE(Rows(mw), left);
        QCOMPARE(QueuePaths(mw.state), left);
        const QModelIndexList selected = mw.list->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        // The old row 5, which followed the deleted row 4, is now row 3, and it becomes the
        // selection.
        QCOMPARE(selected.front().row(), 3);

        RunCommand(mw, kCmdSelectAll);
        QCOMPARE(mw.list->selectionModel()->selectedRows().size(), 4);
        // Deleting the last row selects the new last row.
        SelectRows(mw, {3});
        RunCommand(mw, kCmdDelete);
        QCOMPARE(mw.list->selectionModel()->selectedRows().front().row(), 2);
    }

    void listShortcutsComeWithTheListsFirstEvent() {
        TempFolder home;
        WindowUnderTest t(home.Path());
        MainWindow& mw = t.mw();
        // The list shortcuts are not there when the window opens; the first mouse click on the
        // list's viewport installs them.
        QVERIFY(!mw.listShortcutsInstalled);
        QTest::mouseClick(mw.list->viewport(), Qt::LeftButton);
        QVERIFY(mw.listShortcutsInstalled);
        // A double-click on the empty list opens the chooser.
        ModalWatcher watcher;
        QString chooser;
        // Only the first dialog is recorded. It is closed from a zero-delay timer so the close
        // runs inside the dialog's own event loop, after it has started.
        watcher.onDialog = [&chooser](QWidget* dialog) {
            if (chooser.isEmpty()) {
                chooser = dialog->objectName() + ": " + dialog->windowTitle();
                QTimer::singleShot(0, dialog, [dialog] { dialog->close(); });
            }
        };
        QTest::mouseDClick(mw.list->viewport(), Qt::LeftButton);
        // QTRY_COMPARE keeps processing events until the chooser has opened and been recorded, or
        // the time runs out.
        QTRY_COMPARE(chooser, QStringLiteral("window7: Add Input Files..."));
    }

    // The desktop's keys beside the program's own: each opens what it names.
    void desktopKeysAndMnemonics() {
        TempFolder home;
        TempFolder files;
        WindowUnderTest t(home.Path());
        MainWindow& mw = t.mw();
        const struct {
            QKeySequence keys;
            const char* dialog;  // the window it opens, by object name
        } opening[] = {{QKeySequence("Ctrl+O"), "window7"},
                       {QKeySequence("Ctrl+,"), "Preferences"}};
        for (const auto& c : opening) {
            // Each shortcut needs the main window active, and a dialog from the previous key has
            // just taken the focus away.
            mw.window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(mw.window));
            ModalWatcher watcher;
            QString seen;
            watcher.onDialog = [&seen](QWidget* dialog) {
                if (seen.isEmpty()) {
                    seen = dialog->objectName();
                    QTimer::singleShot(0, dialog, [dialog] { dialog->close(); });
                }
            };
            // The keys are sent from a timer so that the modal dialog they open runs its loop
            // while QTRY_VERIFY is processing events, rather than blocking this function.
            QTimer::singleShot(0, mw.window, [&mw, &c] { QTest::keySequence(mw.window, c.keys); });
            QTRY_VERIFY(!seen.isEmpty());
            QCOMPARE(seen, QString::fromLatin1(c.dialog));
        }
        // Delete removes the selected row while the list has the focus.
        mw.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mw.window));
        AddSixFiles(mw, files);
        mw.list->setFocus();
        SelectRows(mw, {0});
        // Delete is sent straight to the focused list, which removes the one selected row: six
        // become five.
        QTest::keyClick(mw.list, Qt::Key_Delete);
        QCOMPARE(mw.model->Count(), 5);
        // F10 opens the first menu; every menu title and item has a mnemonic of its own.
        QTest::keyClick(mw.window, Qt::Key_F10);
        // F10 activates the menu bar's first title, File.
        QCOMPARE(mw.window->menuBar()->activeAction(), mw.window->menuBar()->actions().front());
        // Escape leaves the menu bar before the next steps.
        QTest::keyClick(mw.window->menuBar(), Qt::Key_Escape);
        for (QAction* title : mw.window->menuBar()->actions()) {
            // The set is renewed for each menu, so one letter may recur in different menus but not
            // twice within the same menu.
            QSet<QChar> letters;
            for (QAction* item : title->menu()->actions()) {
                if (item->isSeparator()) {
                    continue;
                }
                // The first '&' marks the mnemonic; the character after it is compared in lower
                // case, so "&Copy" and "&copy" would collide.
                const qsizetype mark = item->text().indexOf('&');
                QVERIFY2(mark >= 0, qPrintable(item->text()));
                QVERIFY2(!letters.contains(item->text()[mark + 1].toLower()),
                         qPrintable(item->text()));
                letters.insert(item->text()[mark + 1].toLower());
            }
        }
        // Ctrl+Q ends the window.
        QTest::keySequence(mw.window, QKeySequence("Ctrl+Q"));
        // Ctrl+Q closes the window, which is then no longer visible.
        QVERIFY(!mw.window->isVisible());
    }

    // A later start hands its files to the window over the local socket; they are listed
    // as dropped files are (a folder is scanned), and a busy window takes them afterwards.
    void filesHandedToTheRunningWindow() {
        TempFolder home;
        TempFolder files;
        WindowUnderTest t(home.Path());
        MainWindow& mw = t.mw();
        const std::string socket = home / "open.socket";
        // A file already sits at the socket path; ListenForOpenRequests must still succeed.
        test::WriteFile(socket, "left by a window that has ended");
        QVERIFY(ListenForOpenRequests(mw, socket));
        QDir().mkpath(QString::fromStdString(files / "sub"));
        WriteBytes(files / "a.pict", "x");
        WriteBytes(files / "sub/b.pct", "x");
        WriteBytes(files / "c.txt", "x");
        const struct {
            std::vector<std::string> paths;
            int rows;  // rows listed afterwards
        } requests[] = {
            {{files / "a.pict", files / "c.txt"}, 1},
            {{files / "sub"}, 2},
            {{}, 2},  // only raises the window
        };
        for (const auto& request : requests) {
            std::atomic<bool> taken{false};
            std::thread later(
                [&] { taken = HandOverToRunningWindow(socket, request.paths, 10000); });
            QTRY_VERIFY(taken);
            later.join();
            // The row count is polled, because the window adds the paths after the hand-over has
            // already returned.
            QTRY_COMPARE(mw.model->Count(), request.rows);
        }
        QCOMPARE(mw.model->Text(0).toStdString(), files / "a.pict");
        // Nobody listening: the later start gives up.
        QVERIFY(!HandOverToRunningWindow(home / "none.socket", {files / "a.pict"}, 200));
    }

    // The current row's picture comes from the decoder, scaled, with its size and resolution;
    // a file the decoder refuses says why; New empties the pane.
    void previewOfTheCurrentRow() {
        // The preview case needs the PICT corpus; without the folder it is skipped, not failed.
        if (test::CorpusDir().empty()) {
            QSKIP("PICT corpus not found at " TESSARO_CORPUS_DIR ", skipped");
        }
        TempFolder home;
        TempFolder files;
        WindowUnderTest t(home.Path(), [](ConverterSettings& s) { s.Height = 480; });
        MainWindow& mw = t.mw();
        const std::string valid = test::CorpusDir() + "/valid/";
        WriteBytes(files / "broken.pict", "not a picture");
        QVERIFY(AddInputFileToWindow(mw, valid + "psharp-rgb24.pict"));
        QVERIFY(AddInputFileToWindow(mw, files / "broken.pict"));
        QVERIFY(mw.preview->isVisible());
        // The preview ends on the same pixel row as the list.
        QVERIFY(mw.preview->geometry().bottom() == mw.list->geometry().bottom());

        // Decoding the file directly yields the size and resolution the caption must show.
        const pict::DecodeResult expected = pict::DecodePictureFile(valid + "psharp-rgb24.pict");
        QCOMPARE(expected.outcome, pict::Outcome::Drawn);
        mw.list->setCurrentIndex(mw.model->index(0, 0));
        // Polled, as the picture may arrive some time after the current row changes.
        QTRY_VERIFY(!mw.preview->Picture().isNull());
        QCOMPARE(mw.preview->Caption(), QStringLiteral("%1 x %2 pixels\n%3 dpi")
                                            .arg(expected.image.width)
                                            .arg(expected.image.height)
                                            .arg(std::lround(expected.image.xDpi)));
        // However large the decoded image, the shown picture fits within kPreviewSide on its
        // longer side.
        QVERIFY(std::max(mw.preview->Picture().width(), mw.preview->Picture().height()) <=
                kPreviewSide);
        mw.list->setCurrentIndex(mw.model->index(1, 0));
        // The old picture is gone at once when the row changes, before the refusal text arrives.
        QVERIFY(mw.preview->Picture().isNull());
        QTRY_VERIFY(mw.preview->Caption().startsWith("No preview: "));
        // New also resets the pane: no file, no caption.
        RunCommand(mw, kCmdNew);
        QCOMPARE(mw.preview->File(), QString());
        QCOMPARE(mw.preview->Caption(), QString());
    }

    void outputFormatBoxSetsTheSetting() {
        TempFolder home;
        WindowUnderTest t(home.Path(), [](ConverterSettings& s) { s.OutputFormatExt = "png"; });
        MainWindow& mw = t.mw();
        // The stored extension "png" chooses the PNG entry when the window opens.
        QCOMPARE(mw.formatBox->currentText().left(3), QStringLiteral("PNG"));
        // The box's item data is the format's index, so findData with OutputFormatIndex finds the
        // WebP entry.
        mw.formatBox->setCurrentIndex(mw.formatBox->findData(OutputFormatIndex("webp")));
        // Choosing an entry writes its extension into the settings at once.
        QCOMPARE(mw.settings.OutputFormatExt, std::string("webp"));
    }

    void dropOfAFolderAndTwoFiles() {
        TempFolder home;
        TempFolder files;
        WindowUnderTest t(home.Path());
        MainWindow& mw = t.mw();
        const std::string folder = files / "scan";
        QDir().mkpath(QString::fromStdString(folder + "/deep"));
        WriteBytes(folder + "/a.pict", "x");
        // The upper-case .PCT is accepted, so extensions are matched without regard to case.
        WriteBytes(folder + "/b.PCT", "x");
        WriteBytes(folder + "/deep/c.pic", "x");
        // notes.txt lies inside the scanned folder but is skipped for its extension.
        WriteBytes(folder + "/notes.txt", "x");
        WriteBytes(files / "one.pict", "x");
        WriteBytes(files / "two.pic", "x");

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder)),
                      QUrl::fromLocalFile(QString::fromStdString(files / "one.pict")),
                      QUrl::fromLocalFile(QString::fromStdString(files / "two.pic"))});
        // Feeds the mime data directly to the window, as a drop on it would.
        QVERIFY(mw.window->TakeDroppedData(data));
        // The folder scan can take time, so the count is polled for up to 10000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(mw.model->Count(), 5, 10000);
        std::vector<std::string> rows = Rows(mw);
        // The two loose files come after the folder's three files, in the order they were dropped.
        QCOMPARE(rows[3], files / "one.pict");
        QCOMPARE(rows[4], files / "two.pic");
        // The order of the folder's files is not fixed, so they are sorted before comparing.
        rows.resize(3);
        std::sort(rows.begin(), rows.end());
        QCOMPARE(rows, (std::vector<std::string>{folder + "/a.pict", folder + "/b.PCT",
                                                 folder + "/deep/c.pic"}));
        // Files under the scanned folder keep their subfolder; the folder became the output.
        QCOMPARE(mw.state.OutputFolder, folder + "/");
        // The count is 3, the files found in the folder, although five rows are listed.
        QCOMPARE(mw.status->text(), QStringLiteral("Import complete, new files added: 3"));
    }

    void exportAndImportReproduceTheList() {
        TempFolder home;
        TempFolder files;
        WindowUnderTest t(home.Path());
        MainWindow& mw = t.mw();
        const std::vector<std::string> paths = AddSixFiles(mw, files);
        const std::string list = files / "list.txt";
        // A name without extension gets ".txt".
        QVERIFY(ExportListFile(mw, files / "list"));
        QCOMPARE(mw.status->text(), QStringLiteral("Export complete, entries saved: 6"));
        // The exported file starts with a fixed three-byte prefix; each path then follows with
        // CRLF, the last one included.
        std::string expected = "\xEF\xBB\xBF";
        for (const std::string& path : paths) {
            expected += path + "\r\n";
        }
        QCOMPARE(test::ReadFile(list), expected);

        RunCommand(mw, kCmdNew);
        // Importing into the emptied list brings back all six paths in their exported order.
        ImportListFile(mw, list);
        QCOMPARE(Rows(mw), paths);
        QCOMPARE(mw.status->text(), QStringLiteral("Import complete, new files added: 6"));

        // Replacing a non-empty list file needs a Yes.
        for (bool yes : {false, true}) {
            // The watcher answers the overwrite question with `yes`; the export reports success
            // only when the answer was Yes.
            ModalWatcher watcher(yes);
            QCOMPARE(ExportListFile(mw, list), yes);
            QCOMPARE(watcher.messages,
                     (std::vector<std::string>{"Warning: The file already exist. Do you want to "
                                               "overwrite it?"}));
        }
    }

    void closingTheProgressWindowAsksWithTheWorkerPaused() {
        TempFolder home;
        TempFolder files;
        WindowUnderTest t(home.Path());
        MainWindow& mw = t.mw();
        std::vector<std::string> paths;
        for (int i = 0; i < 4; ++i) {
            // f0.pict to f3.pict, four one-byte files the worker adds one at a time.
            paths.push_back(files / ("f" + std::to_string(i) + ".pict"));
            WriteBytes(paths.back(), "x");
        }
        for (bool yes : {false, true}) {
            RunCommand(mw, kCmdNew);
            std::atomic<bool> answered{false};
            ModalWatcher watcher(yes);
            bool closed = false;
            // The close box is used once, as soon as the window shows; the worker then waits
            // until the question has been answered.
            watcher.onDialog = [&](QWidget* dialog) {
                // Reacts to the first "window2" dialog only; closing it asks the question that the
                // watcher answers with `yes`.
                if (!closed && dialog->objectName() == "window2") {
                    closed = true;
                    QTimer::singleShot(0, dialog, [dialog, &answered] {
                        dialog->close();
                        // Set after close() has returned, that is once the question has been
                        // answered, and it releases the worker.
                        answered = true;
                    });
                }
            };
            // A worker shaped like the real ones: one file, then it waits for the answer and
            // takes the rest only when it was not stopped.
            const RunnerWork work = [&](const AddedFileObserver& observer) {
                int added = 0;
                for (size_t i = 0; i < paths.size(); ++i) {
                    // Before the second file, the worker waits for the close and its answer, so
                    // exactly one file is listed when the question comes.
                    if (i == 1) {
                        while (!answered) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }
                    }
                    // Waits while the run is paused; afterwards Running tells whether the user
                    // stopped it.
                    WaitAtPauseGate(mw.progress);
                    if (!mw.progress.Running) {
                        break;
                    }
                    {
                        // CurrentIndex is shared with the progress window, so it is changed under
                        // the progress mutex.
                        std::lock_guard lock(mw.progress.Mutex);
                        ++mw.progress.CurrentIndex;
                    }
                    if (AddInputFile(mw.state, paths[i], observer)) {
                        ++added;
                    }
                }
                // Reports the count of files actually added, 1 or 4.
                FinishProgress(mw.progress, added, true);
            };
            {
                // The result count is shared with the worker, so it is reset under the same lock
                // before the run.
                std::lock_guard lock(mw.progress.Mutex);
                mw.progress.ResultCount = 0;
            }
            // Returns only after the run has ended, since the checks below read its outcome.
            RunWithProgress(mw, FolderImportTexts(), 4, work);
            QVERIFY(closed);
            QCOMPARE(watcher.messages,
                     (std::vector<std::string>{"Warning: Do you want to break the import?"}));
            // Yes stops the run after the first file; No lets all four through.
            QCOMPARE(mw.model->Count(), yes ? 1 : 4);
            // Whatever the answer, list and queue hold the same number of entries.
            QCOMPARE(size_t(mw.model->Count()), mw.state.Queue.Count());
            QCOMPARE(mw.status->text(),
                     yes ? QStringLiteral("Import stopped")
                         : QStringLiteral("Import complete, new files added: 4"));
        }
    }

    void exportOfAnEmptyListWarns() {
        TempFolder home;
        WindowUnderTest t(home.Path());
        ModalWatcher watcher;
        // With nothing listed, the export shows only the warning below.
        ExportListDialog(t.mw());
        QCOMPARE(watcher.messages,
                 (std::vector<std::string>{"Warning: No input file(s) found. Please, add valid "
                                           "file(s) and try again!"}));
    }

    void recentFoldersKeepTheNewestFive() {
        ConverterSettings s;
        ApplyDefaults(s, false);
        s.OutFoldersNumber = 5;
        s.RecentOutFolders.clear();
        // Each folder goes to the front, so the last one added, /a/, ends up first.
        for (const char* folder : {"/e/", "/d/", "/c/", "/b/", "/a/"}) {
            QVERIFY(AddRecentOutFolder(s, folder));
        }
        // The list is stored as one string with a tab between entries.
        QCOMPARE(s.RecentOutFolders, std::string("/a/\t/b/\t/c/\t/d/\t/e/"));
        // The sixth folder pushes out the oldest, /e/, since five is the limit.
        AddRecentOutFolder(s, "/f/");
        QCOMPARE(s.RecentOutFolders, std::string("/f/\t/a/\t/b/\t/c/\t/d/"));
        // "/C/" matches "/c/" without regard to case; the old entry goes and the new spelling
        // leads: C, f, a, b, d.
        AddRecentOutFolder(s, "/C/");
        QCOMPARE(s.RecentOutFolders, std::string("/C/\t/f/\t/a/\t/b/\t/d/"));
        // An empty folder is refused and changes nothing.
        QVERIFY(!AddRecentOutFolder(s, ""));
        QCOMPARE(RecentOutFolderEntries(s).size(), size_t{5});
        // Letter case beyond ASCII counts as the same folder too.
        AddRecentOutFolder(s, "/bilder/ärger/");
        // After /bilder/ärger/ the list is that, C, f, a, b; the upper-case spelling then replaces
        // it at the front, so /C/ stays second.
        AddRecentOutFolder(s, "/BILDER/ÄRGER/");
        QCOMPARE(RecentOutFolderEntries(s).front(), std::string("/BILDER/ÄRGER/"));
        QCOMPARE(RecentOutFolderEntries(s)[1], std::string("/C/"));
    }

    void exitStepsStorePlacementAndCleanHistory() {
        TempFolder home;
        WindowUnderTest t(home.Path(), [](ConverterSettings& s) {
            // With the history off, a recent folder from the settings must not survive the exit.
            s.OutFoldersHistory = 0;
            s.RecentOutFolders = "/tmp/";
        });
        MainWindow& mw = t.mw();
        mw.window->resize(640, 480);
        // The exit steps store the window's size and state, clear the recent folders, and write
        // config.ini in the home folder.
        RunExitSteps(mw);
        QCOMPARE(mw.settings.Width, 640);
        QCOMPARE(mw.settings.Height, 480);
        QCOMPARE(mw.settings.IsMaximized, int8_t{0});
        QCOMPARE(mw.settings.RecentOutFolders, std::string());
        QVERIFY(test::Exists(home / "config.ini"));
    }

    void preferencesRebuildIconSizeThenTheme() {
        TempFolder home;
        WindowUnderTest t(home.Path(), [](ConverterSettings& s) { s.UiSize = 0; });
        MainWindow& mw = t.mw();
        // Points the window at the built graphics folder and reads its theme catalogue, so the
        // "handdrawn" theme below can be found.
        mw.gfxFolder = std::string(TESSARO_BINARY_DIR) + "/src/gfx/";
        mw.catalogue = ReadThemeCatalogue(mw.gfxFolder);
        QAction* menuNew = FindByNumber<QAction>(mw.window, ObjectKind::Command, kCmdNew);
        // cacheKey identifies the icon, so comparing keys shows whether the Convert picture was
        // made anew.
        const qint64 convertPicture = mw.convertButton->icon().cacheKey();
        QCOMPARE(mw.toolbar->iconSize(), QSize(16, 16));

        // Only the icon size: a new toolbar at 48 pixels, the menus stay.
        mw.settings.UiSize = 3;
        // With PendingRebuild 2 the rebuild replaces the toolbar at the new size but keeps the
        // menu actions and the Convert picture, as the checks below show.
        mw.state.PendingRebuild = 2;
        RebuildAfterPreferences(mw, OutputFormatIndex("png"));
        // The rebuild resets the pending flag to 0.
        QCOMPARE(mw.state.PendingRebuild, 0);
        QCOMPARE(mw.toolbar->iconSize(), QSize(48, 48));
        // The same QAction pointer means the menu items were not rebuilt.
        QCOMPARE(FindByNumber<QAction>(mw.window, ObjectKind::Command, kCmdNew), menuNew);
        QCOMPARE(mw.convertButton->icon().cacheKey(), convertPicture);
        // The format index passed in keeps PNG selected across the rebuild.
        QVERIFY(mw.formatBox->currentText().startsWith("PNG"));
        const QAction* toolbarNew = mw.toolbar->actions().front();
        QCOMPARE(toolbarNew->icon().availableSizes().front(), QSize(48, 48));
        // The rows are placed for the taller toolbar at once, not at the next resize.
        QCOMPARE(mw.formatBox->y(), mw.client->height() - 39);
        QCOMPARE(mw.folderBox->y(), mw.client->height() - 79);

        // The theme: menus, toolbars and the Convert button's picture are made anew.
        mw.settings.UiTheme = "handdrawn";
        // With PendingRebuild 1 the menu items are new objects and the Convert button has a new
        // picture.
        mw.state.PendingRebuild = 1;
        RebuildAfterPreferences(mw, OutputFormatIndex("png"));
        QCOMPARE(mw.state.PendingRebuild, 0);
        QVERIFY(FindByNumber<QAction>(mw.window, ObjectKind::Command, kCmdNew) != menuNew);
        QVERIFY(mw.convertButton->icon().cacheKey() != convertPicture);
        QCOMPARE(mw.formatBox->y(), mw.client->height() - 39);
        QVERIFY(FindByNumber<QToolBar>(mw.window, ObjectKind::Toolbar, kOutputFolderToolbar) !=
                nullptr);
        // Still one of each numbered object after the rebuild.
        QCOMPARE(mw.window->findChildren<QToolBar*>("toolbar0").size(), 1);
        QCOMPARE(mw.window->findChildren<QToolBar*>("toolbar2").size(), 1);
        QCOMPARE(mw.window->findChildren<QMenu*>("menu1").size(), 1);
    }

    void optionsOpenThePreferencesAtTheOutputPage() {
        TempFolder home;
        WindowUnderTest t(home.Path());
        MainWindow& mw = t.mw();
        ModalWatcher watcher;
        QString shown;
        watcher.onDialog = [&shown](QWidget* dialog) {
            if (shown.isEmpty()) {
                shown = dialog->windowTitle();
                QTimer::singleShot(0, dialog, [dialog] { dialog->close(); });
            }
        };
        // The Options command opens Preferences; the watcher closes the dialog without OK.
        RunCommand(mw, kCmdOutputFormatOptions);
        QCOMPARE(shown, QStringLiteral("Preferences..."));
        QCOMPARE(mw.state.PreferencesStartPage, int8_t{0});
        // Closed without OK: nothing to rebuild, nothing saved.
        QCOMPARE(mw.state.PendingRebuild, 0);
        // Closing without OK writes no config file in the home folder.
        QVERIFY(!test::Exists(home / "config.ini"));
    }

    void maximisedWindowKeepsItsNormalPlace() {
        TempFolder home;
        WindowUnderTest t(home.Path(), [](ConverterSettings& s) {
            s.IsMaximized = 1;
            s.X = 11;
            s.Y = 22;
            s.Width = 600;
            s.Height = 400;
        });
        MainWindow& mw = t.mw();
        // The stored flag opens the window maximised.
        QVERIFY(mw.window->windowState() & Qt::WindowMaximized);
        RunExitSteps(mw);
        // The exit steps keep the stored normal place and size, not the maximised geometry.
        QCOMPARE(mw.settings.IsMaximized, int8_t{1});
        QCOMPARE(mw.settings.X, 11);
        QCOMPARE(mw.settings.Y, 22);
        QCOMPARE(mw.settings.Width, 600);
        QCOMPARE(mw.settings.Height, 400);
    }

    void manualBesideTheProgramElseInTheDataFolder() {
        TempFolder root;
        // With no manual folder beside the program, the path leads to share/tessaro/manual
        // relative to the program folder.
        QCOMPARE(ManualPath(root / "bin/"), root / "bin/../share/tessaro/manual/index.html");
        QDir().mkpath(QString::fromStdString(root / "bin/manual"));
        WriteBytes(root / "bin/manual/index.html", "<html></html>");
        // Once bin/manual/index.html exists, it is preferred.
        QCOMPARE(ManualPath(root / "bin/"), root / "bin/manual/index.html");
    }

    void remainingTimeAndPathTexts() {
        const std::pair<int64_t, const char*> times[] = {
            {0, "00:00:00"},        {999, "00:00:00"},         {1000, "00:00:01"},
            {3000 * 4, "00:00:12"}, {3599999, "00:59:59"},     {3600000, "01:00:00"},
            {86399000, "23:59:59"}, {90061000, "1d:01:01:01"}, {2 * 86400000LL, "2d:00:00:00"},
        };
        for (const auto& [ms, text] : times) {
            QCOMPARE(FormatRemainingTime(ms), std::string(text));
        }
        // The run's measured time per file, however short: 1,275 files, 17 s for all of them.
        const struct {
            int64_t elapsed;
            int count;
            int done;
            int64_t remaining;
        } estimates[] = {{3000, 5, 2, 4500},
                         {170, 1275, 10, 21505},
                         {17000, 1275, 1275, 0},
                         {500, 10, 0, -1},
                         {40, 10, 1, 360}};
        for (const auto& e : estimates) {
            QCOMPARE(RemainingMilliseconds(e.elapsed, e.count, e.done), e.remaining);
        }
        // Both 63 and 0 give a budget of 40 characters.
        QCOMPARE(PathCharacterBudget(63), 40);
        QCOMPARE(PathCharacterBudget(0), 40);
        const std::string path = "/" + std::string(299, 'a');
        const std::string shortened = ShortenPath(path, 40);
        // The 300-character path keeps its first and last 18 characters around "...", 39 in all
        // within the budget of 40.
        QCOMPARE(shortened, path.substr(0, 18) + "..." + path.substr(300 - 18));
        QCOMPARE(ShortenPath("/short/path", 40), std::string("/short/path"));
        // Characters, not bytes, are counted.
        const std::string wide = "/" + std::string(50, 'x') + "ü";
        // The path has 52 characters; with a budget of 9 it keeps three characters on each side of
        // "...", and ü counts as one character, so it stays whole at the end.
        QCOMPARE(ShortenPath(wide, 9), std::string("/xx...xxü"));
    }
};

int main(int argc, char** argv) {
    // Set before QApplication is created, since the platform plugin is chosen when the application
    // starts; the last argument overwrites any value already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    MainWindowTest test;
    // Runs every private slot of the test class in order and returns the number of failures.
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
