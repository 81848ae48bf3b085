/*
 * Builds the main window and carries out its commands. BuildMainWindow creates the hidden window,
 * its menus, toolbars, status bar and client controls from the command and layout tables.
 * FinishMainWindow then restores the maximized state, runs New, shows the window and lays it out
 * once its real bar heights exist. Every menu item, toolbar button, shortcut and the Convert
 * button ends in RunCommand, which dispatches on the command number. RunLayoutPass runs on every
 * resize and after rebuilds. The bar heights in mw.metrics come from size hints while building and
 * are measured again from the real bars once the window is visible.
 */
#include "ui/main/main_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

#include "app/formats.h"
#include "app/product.h"
#include "app/text.h"
#include "persist/config.h"
#include "persist/language.h"
#include "ui/common/object_names.h"
#include "ui/common/qt_text.h"
#include "ui/main/commands.h"
#include "ui/main/convert_dialog.h"
#include "ui/main/file_list_model.h"
#include "ui/main/input_list_ui.h"
#include "ui/main/main_ids.h"
#include "ui/main/other_windows.h"
#include "ui/main/preview_pane.h"
#include "ui/main/recent_folders.h"
#include "web/addresses.h"

namespace tessaro {
namespace {

// The command's Menu-group text, passed through WindowText.
QString CommandCaption(const CommandRow& row) { return WindowText(GetText("Menu", row.menuKey)); }

// The caption of a menu item: the Menu text, and a tab and the shortcut's name when it has one.
QString MenuItemText(const CommandRow& row) {
    QString text = CommandCaption(row);
    // A row whose shortcut text is empty gets no tab, so its item shows the caption alone.
    if (*row.shortcut != '\0') {
        text += QLatin1Char('\t') + QString::fromLatin1(row.shortcut);
    }
    return text;
}

// `text` with a keyboard mnemonic: "&" before its first letter or digit that `taken` does
// not hold yet (which then holds it); an "&" of the text itself is shown as it stands.
QString WithMnemonic(QString text, QString& taken) {
    // Doubling first makes the text's own ampersands show as they stand. It also keeps the loop
    // below from picking a letter that directly follows one of them.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Only the caption before the tab is searched, so the shortcut's name never gets the mnemonic.
    const qsizetype end = text.indexOf(QLatin1Char('\t'));
    for (qsizetype i = 0; i < (end < 0 ? text.size() : end); ++i) {
        // Comparison is lower case, so "C" and "c" count as one key, and only ASCII letters and
        // digits qualify. Example: "Copy" with taken = "c" skips the C and gives "C&opy", and
        // taken becomes "co".
        const QChar c = text[i].toLower();
        if (c.isLetterOrNumber() && c.unicode() < 128 && !taken.contains(c) &&
            (i == 0 || text[i - 1] != QLatin1Char('&'))) {
            taken += c;
            text.insert(i, QLatin1Char('&'));
            return text;
        }
    }
    // No free character: the text keeps only its doubled ampersands and gets no mnemonic.
    return text;
}

// Expects the command to have a row in the command table, since the row is used without a check.
// The lambda holds a pointer to mw, so the MainWindow has to outlive the action. The tooltip is
// always the bare caption, without shortcut or mnemonic.
QAction* MakeAction(MainWindow& mw, QObject* parent, int command, ImageSet set, int iconSize,
                    const QString& objectName, bool menuText, QString* taken = nullptr) {
    const CommandRow* row = FindCommand(command);
    const QString text = menuText ? MenuItemText(*row) : CommandCaption(*row);
    auto* action = new QAction(taken != nullptr ? WithMnemonic(text, *taken) : text, parent);
    action->setObjectName(objectName);
    action->setIcon(IconOf(mw, set, row->icon, iconSize));
    action->setToolTip(CommandCaption(*row));
    MainWindow* target = &mw;
    QObject::connect(action, &QAction::triggered, action,
                     [target, command] { RunCommand(*target, command); });
    return action;
}

void FillMenu(MainWindow& mw, QMenu* menu, std::span<const int> items) {
    // One taken set per menu: mnemonics are unique within a menu but may repeat in another menu.
    QString taken;
    for (int command : items) {
        if (command == kSeparator) {
            menu->addSeparator();
        } else {
            menu->addAction(MakeAction(mw, menu, command, ImageSet::Icons, kSmallIconSize,
                                       ObjectName(ObjectKind::Command, command), true, &taken));
        }
    }
}

// Runs at build time and again when preferences change the theme, so it first clears what the last
// call made.
void BuildMenus(MainWindow& mw) {
    QMenuBar* bar = mw.window->menuBar();
    bar->clear();
    // The old menus go with their items, so every command number names one item again.
    qDeleteAll(bar->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    SetObjectNumber(bar, ObjectKind::Menu, kMainMenu);
    // The menu titles share their own taken set, separate from the items inside each menu.
    QString taken;
    for (const MenuDefinition& definition : MainMenuDefinitions()) {
        QMenu* menu =
            bar->addMenu(WithMnemonic(WindowText(GetText("Menu", definition.titleKey)), taken));
        menu->setObjectName(QStringLiteral("menu0_") + QString::fromLatin1(definition.titleKey));
        FillMenu(mw, menu, definition.items);
    }
    // A size-hint estimate; RunLayoutPass replaces it with the bar's real height once the window
    // is visible.
    mw.metrics.menuHeight = bar->sizeHint().height();

    // The old pop-up and its actions go before the new one is made, so each command number names
    // one pop-up item.
    delete mw.popup;
    mw.popup = new QMenu(mw.window);
    SetObjectNumber(mw.popup, ObjectKind::Menu, kListPopupMenu);
    QString popupTaken;
    for (int command : ListPopupItems()) {
        if (command == kSeparator) {
            mw.popup->addSeparator();
        } else {
            mw.popup->addAction(MakeAction(
                mw, mw.popup, command, ImageSet::Icons, kSmallIconSize,
                QStringLiteral("menu1_command") + QString::number(command), true, &popupTaken));
        }
    }
}

// Also used to rebuild after a theme or size change: the old toolbar is taken out of the window
// before it is deleted.
void BuildMainToolbar(MainWindow& mw) {
    if (mw.toolbar != nullptr) {
        mw.window->removeToolBar(mw.toolbar);
        delete mw.toolbar;
    }
    mw.toolbar = new QToolBar(mw.window);
    SetObjectNumber(mw.toolbar, ObjectKind::Toolbar, kMainToolbar);
    mw.toolbar->setMovable(false);
    mw.toolbar->setFloatable(false);
    mw.toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    // The icon size follows settings.UiSize, while menus and the small toolbars keep
    // kSmallIconSize.
    const int size = ToolbarIconSize(mw.settings.UiSize);
    mw.toolbar->setIconSize(QSize(size, size));
    for (int command : MainToolbarItems()) {
        if (command == kSeparator) {
            mw.toolbar->addSeparator();
        } else {
            // Toolbar buttons take the bare caption (menuText false) and no mnemonic set.
            mw.toolbar->addAction(
                MakeAction(mw, mw.toolbar, command, ImageSet::Toolbar, size,
                           QStringLiteral("toolbar0_command") + QString::number(command), false));
        }
    }
    mw.window->addToolBar(Qt::TopToolBarArea, mw.toolbar);
    // Measured from the size hint; RunLayoutPass measures again once the window is shown.
    mw.metrics.toolbarHeight = mw.toolbar->sizeHint().height();
}

// Toolbars 2 and 3: one small button each, placed freely in the client area.
QToolBar* BuildSmallToolbar(MainWindow& mw, QToolBar* old, int number, int command) {
    // On a rebuild the new toolbar takes the old one's place at once, so it does not jump until
    // the next layout pass.
    QRect geometry;
    if (old != nullptr) {
        geometry = old->geometry();
        delete old;
    }
    auto* bar = new QToolBar(mw.client);
    SetObjectNumber(bar, ObjectKind::Toolbar, number);
    bar->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
    bar->setMovable(false);
    bar->setStyleSheet(QStringLiteral("QToolBar { border: none; padding: 0px; spacing: 0px; }"));
    bar->addAction(MakeAction(mw, bar, command, ImageSet::Icons, kSmallIconSize,
                              QStringLiteral("toolbar") + QString::number(number) +
                                  QStringLiteral("_command") + QString::number(command),
                              false));
    // A default QRect is invalid, so a first build leaves the geometry to ApplyRules.
    if (geometry.isValid()) {
        bar->setGeometry(geometry);
    }
    // A widget added to a parent that is already visible stays hidden until shown, which matters
    // on rebuilds.
    bar->show();
    return bar;
}

void SetConvertButtonImage(MainWindow& mw) {
    // A missing Convert image gives a null icon, and the icon size falls back to 64 by 64.
    const QImage& image = SlotImage(mw.pictures, ImageSet::Buttons, "Convert");
    mw.convertButton->setIcon(QIcon(QPixmap::fromImage(image)));
    mw.convertButton->setIconSize(image.isNull() ? QSize(64, 64) : image.size());
}

// Every item of each box gets the same icon. Items added after this call are not covered by it.
void SetBoxIcons(MainWindow& mw) {
    const QIcon folderIcon = IconOf(mw, ImageSet::Icons, "FavFolder", kSmallIconSize);
    for (int i = 0; i < mw.folderBox->count(); ++i) {
        mw.folderBox->setItemIcon(i, folderIcon);
    }
    const QIcon formatIcon = IconOf(mw, ImageSet::Icons, "New", kSmallIconSize);
    for (int i = 0; i < mw.formatBox->count(); ++i) {
        mw.formatBox->setItemIcon(i, formatIcon);
    }
}

// ListColumn has no widget; ApplyRules handles it before asking here.
QWidget* LayoutWidget(MainWindow& mw, LayoutObject object) {
    switch (object) {
        case LayoutObject::ClientArea:
            return mw.client;
        case LayoutObject::FileList:
            return mw.list;
        case LayoutObject::OutputFolderCaption:
            return mw.folderCaption;
        case LayoutObject::OutputFolderBox:
            return mw.folderBox;
        case LayoutObject::OutputFolderToolbar:
            return mw.folderToolbar;
        case LayoutObject::OutputFormatCaption:
            return mw.formatCaption;
        case LayoutObject::OutputFormatBox:
            return mw.formatBox;
        case LayoutObject::OutputFormatToolbar:
            return mw.formatToolbar;
        case LayoutObject::ConvertButton:
            return mw.convertButton;
        case LayoutObject::Preview:
            return mw.preview;
        case LayoutObject::ListColumn:
            return nullptr;
    }
    return nullptr;
}

// Walks a table in order and sets each widget's geometry from its current one, so Keep values
// leave that field as it is.
void ApplyRules(MainWindow& mw, std::span<const LayoutRule> rules, int w, int h) {
    for (const LayoutRule& rule : rules) {
        if (rule.object == LayoutObject::ListColumn) {
            // The column rule is resolved on a Rect that carries only the current column width;
            // only the width is used.
            const Rect column =
                ApplyLayoutRule(rule, {0, 0, mw.list->columnWidth(0), 0}, w, h, mw.metrics);
            mw.list->setColumnWidth(0, column.width);
            continue;
        }
        // The client area itself is placed by the window below its toolbar.
        QWidget* widget = LayoutWidget(mw, rule.object);
        if (widget == nullptr || widget == mw.client) {
            continue;
        }
        const QRect g = widget->geometry();
        const Rect r =
            ApplyLayoutRule(rule, {g.x(), g.y(), g.width(), g.height()}, w, h, mw.metrics);
        widget->setGeometry(r.x, r.y, r.width, r.height);
    }
}

// The rows below the list are laid out for a small font: a caption 15 pixels above its box.
// A caption ends where its box begins, so the box never covers its text; a larger font (11
// points, a scale factor) needs more height: the boxes then keep their bottom edges, the
// captions grow upwards and the list gives up the height they take.
void FitRowsToFont(MainWindow& mw) {
    // Example with an 18-pixel font and the format box at y 221: caption = 18 and extra = 3. The
    // format caption moves to 203, and the folder box to 221 - 15 - 4 - 21 - 3 = 178. The folder
    // caption moves to 160, and a list at y 10 becomes 145 high instead of 151.
    constexpr int kCaptionSpace = 15;
    constexpr int kRowGap = 4;   // from the folder box to the format caption
    constexpr int kListGap = 5;  // from the list to the folder caption
    const int caption = std::max({kCaptionSpace, QFontMetrics(mw.folderCaption->font()).height(),
                                  QFontMetrics(mw.formatCaption->font()).height()});
    const int extra = caption - kCaptionSpace;
    // Positions derive from the format box's y, which the layout just set, so repeated passes give
    // the same result.
    const int formatCaptionY = mw.formatBox->y() - caption;
    const int folderBoxY =
        mw.formatBox->y() - kCaptionSpace - kRowGap - mw.folderBox->height() - extra;
    const int folderCaptionY = folderBoxY - caption;
    mw.formatCaption->setGeometry(mw.formatCaption->x(), formatCaptionY, mw.formatCaption->width(),
                                  caption);
    mw.folderBox->move(mw.folderBox->x(), folderBoxY);
    // The toolbar's move is relative to where ApplyRules just put it. Calling this twice without a
    // layout pass between would lift the toolbar twice.
    mw.folderToolbar->move(mw.folderToolbar->x(), mw.folderToolbar->y() - extra);
    mw.folderCaption->setGeometry(mw.folderCaption->x(), folderCaptionY, mw.folderCaption->width(),
                                  caption);
    // With a small font the list keeps the height the layout gave it; it shrinks only when the
    // captions grow.
    if (extra > 0) {
        const QRect list = mw.list->geometry();
        mw.list->setGeometry(list.x(), list.y(), list.width(),
                             std::max(0, folderCaptionY - kListGap - list.y()));
    }
}

// A window-wide shortcut running the command, named "shortcut_command" plus its number. Whether
// the list must have the focus is checked inside RunCommand.
void InstallShortcut(MainWindow& mw, const char* keys, int command) {
    auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), mw.window);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setObjectName(QStringLiteral("shortcut_command") + QString::number(command));
    MainWindow* target = &mw;
    QObject::connect(shortcut, &QShortcut::activated, shortcut,
                     [target, command] { RunCommand(*target, command); });
}

// The file list's events: a double-click opens the chooser, a right click on a selection the
// pop-up menu, and the first event of any kind installs the list's shortcuts.
class FileListEvents : public QObject {
  public:
    // Parented to the list, so the filter is deleted with it.
    explicit FileListEvents(MainWindow& mw) : QObject(mw.list), mw_(mw) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Anywhere in the list, rows or empty space; the chooser opens once the click is
            // handled.
            MainWindow* target = &mw_;
            // Deferred to the event loop, so the chooser opens after the list has finished
            // handling the double-click.
            QTimer::singleShot(0, mw_.list, [target] { OpenAddInputChooser(*target); });
        }
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::ContextMenu:
                // Any of these events may install the list's shortcuts; InstallListShortcuts does
                // its work only the first time.
                InstallListShortcuts(mw_);
                break;
            default:
                break;
        }
        // Returns false so the list still gets every event.
        return false;
    }

  private:
    MainWindow& mw_;
};

// The available areas of the screens, the primary one first.
std::vector<QRect> AvailableScreenAreas() {
    std::vector<QRect> areas;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        // Primary first, and skipped in the loop. Without a primary screen only the others are
        // listed.
        areas.push_back(primary->availableGeometry());
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) {
            areas.push_back(screen->availableGeometry());
        }
    }
    return areas;
}

}  // namespace

// Example: the area is 0,0 1920x1040 and the window wanted is 1800,100 800x600. Size stays
// 800x600. x = max(0, min(1800, 1920 - 800)) = 1120 and y stays 100, so the window moves fully
// onto the screen. With no areas the wanted place is returned unchanged.
QRect PlaceOnScreen(const QRect& wanted, const std::vector<QRect>& areas) {
    if (areas.empty()) {
        return wanted;
    }
    // The screen that shows most of the window, else the first (primary) one.
    const QRect* area = &areas.front();
    // The area counts are 64-bit so width times height cannot overflow. Because the comparison is
    // strict, an earlier area wins a tie. A window off every screen goes to the first one.
    int64_t best = 0;
    for (const QRect& candidate : areas) {
        const QRect common = candidate.intersected(wanted);
        const int64_t shown = common.isEmpty() ? 0 : int64_t{common.width()} * common.height();
        if (shown > best) {
            best = shown;
            area = &candidate;
        }
    }
    // The minimum size wins over the screen, so on a screen narrower than 510 the window is 510
    // wide and pinned to the area's left edge.
    const int width = std::max(std::min(wanted.width(), area->width()), kMinimumWindowWidth);
    const int height = std::max(std::min(wanted.height(), area->height()), kMinimumWindowHeight);
    // QRect::right() is left + width - 1, hence the + 1.
    const int x = std::max(area->left(), std::min(wanted.x(), area->right() + 1 - width));
    const int y = std::max(area->top(), std::min(wanted.y(), area->bottom() + 1 - height));
    return {x, y, width, height};
}

// Installed once per window, guarded by listShortcutsInstalled.
void InstallListShortcuts(MainWindow& mw) {
    if (mw.listShortcutsInstalled) {
        return;
    }
    mw.listShortcutsInstalled = true;
    InstallShortcut(mw, "Ctrl+C", kCmdCopy);
    InstallShortcut(mw, "Ctrl+Del", kCmdDelete);
    InstallShortcut(mw, "Ctrl+A", kCmdSelectAll);
}

// The steps below depend on their order: menus and toolbar are measured before the layout uses
// their heights, and the model exists before the list and its selection signals are connected.
std::unique_ptr<MainWindow> BuildMainWindow(ConverterSettings& settings, RunState& state,
                                            ProgressState& progress, ImageSlots& pictures,
                                            ThemeCatalogue catalogue, std::string gfxFolder,
                                            std::string manualPath) {
    auto owned = std::make_unique<MainWindow>(settings, state, progress, pictures);
    MainWindow& mw = *owned;
    mw.catalogue = std::move(catalogue);
    mw.gfxFolder = std::move(gfxFolder);
    mw.manualPath = std::move(manualPath);

    // 1. The window, hidden, at its stored place and inner size.
    mw.window = new MainFrame;
    SetObjectNumber(mw.window, ObjectKind::Window, kMainWindow);
    mw.window->setWindowTitle(ToQt(ProductTitle()));
    mw.window->setMinimumSize(kMinimumWindowWidth, kMinimumWindowHeight);
    // A stored place on a screen that is gone, or one that a larger scale factor pushed out,
    // is brought back onto the screen.
    const QRect place =
        PlaceOnScreen({settings.X, settings.Y, std::max(settings.Width, kMinimumWindowWidth),
                       std::max(settings.Height, kMinimumWindowHeight)},
                      AvailableScreenAreas());
    mw.window->move(place.topLeft());
    mw.window->resize(place.size());
    mw.window->setAcceptDrops(true);
    // The window icon is set only when the Convert image loaded.
    const QImage& appIcon = SlotImage(pictures, ImageSet::Buttons, "Convert");
    if (!appIcon.isNull()) {
        mw.window->setWindowIcon(QIcon(QPixmap::fromImage(appIcon)));
    }

    // 2. Menus and the main toolbar.
    BuildMenus(mw);
    BuildMainToolbar(mw);

    // 3. The status bar: one field over the whole width.
    QStatusBar* statusBar = mw.window->statusBar();
    SetObjectNumber(statusBar, ObjectKind::StatusBar, 0);
    mw.status = new QLabel(statusBar);
    mw.status->setObjectName(QStringLiteral("statusbar0_field0"));
    statusBar->addWidget(mw.status, 1);
    mw.metrics.statusBarHeight = statusBar->sizeHint().height();

    // 4. The client area and its controls.
    mw.client = new QWidget(mw.window);
    SetObjectNumber(mw.client, ObjectKind::Control, kClientArea);
    mw.window->setCentralWidget(mw.client);

    mw.model = new FileListModel(mw.client);
    mw.model->SetHeader(WindowText(GetText("General", "Filename")));
    mw.list = new QTreeView(mw.client);
    SetObjectNumber(mw.list, ObjectKind::Control, kFileList);
    mw.list->setModel(mw.model);
    mw.list->setRootIsDecorated(false);
    mw.list->setItemsExpandable(false);
    mw.list->setUniformRowHeights(true);
    mw.list->setAllColumnsShowFocus(true);
    mw.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mw.list->setSelectionBehavior(QAbstractItemView::SelectRows);
    mw.list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mw.list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The name column's width comes from the ListColumn layout rule, not from stretching.
    mw.list->header()->setStretchLastSection(false);
    mw.list->setTextElideMode(Qt::ElideMiddle);

    mw.folderCaption = new QLabel(WindowText(GetText("General", "Output Folder")), mw.client);
    SetObjectNumber(mw.folderCaption, ObjectKind::Control, kOutputFolderCaption);
    mw.folderBox = new QComboBox(mw.client);
    SetObjectNumber(mw.folderBox, ObjectKind::Control, kOutputFolderBox);
    mw.folderBox->setEditable(false);
    mw.folderBox->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
    mw.formatCaption = new QLabel(WindowText(GetText("General", "Output Format")), mw.client);
    SetObjectNumber(mw.formatCaption, ObjectKind::Control, kOutputFormatCaption);
    mw.formatBox = new QComboBox(mw.client);
    SetObjectNumber(mw.formatBox, ObjectKind::Control, kOutputFormatBox);
    mw.formatBox->setEditable(false);
    mw.formatBox->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
    mw.formatBox->setMaxVisibleItems(23);
    mw.folderToolbar = BuildSmallToolbar(mw, nullptr, kOutputFolderToolbar, kCmdSelectOutputFolder);
    mw.formatToolbar =
        BuildSmallToolbar(mw, nullptr, kOutputFormatToolbar, kCmdOutputFormatOptions);
    mw.convertButton = new QPushButton(mw.client);
    SetObjectNumber(mw.convertButton, ObjectKind::Control, kConvertButton);
    mw.convertButton->setToolTip(WindowText(GetText("Menu", "Convert")));
    SetConvertButtonImage(mw);
    mw.preview = new PreviewPane(mw.client);
    SetObjectNumber(mw.preview, ObjectKind::Control, kPreviewPane);
    // The first table holds only Fixed and Keep values, so the stored width and height do not
    // change the result here. The list column becomes 290 wide.
    ApplyRules(mw, FirstLayoutRules(), settings.Width, settings.Height);

    // The controls' events.
    MainWindow* target = &mw;
    QObject::connect(mw.convertButton, &QPushButton::clicked, mw.convertButton,
                     [target] { RunCommand(*target, kCmdConvert); });
    // Every text change, including the one to an empty text, is written to state.OutputFolder.
    QObject::connect(mw.folderBox, &QComboBox::currentTextChanged, mw.folderBox,
                     [target](const QString& text) { target->state.OutputFolder = FromQt(text); });
    // Item data holds an index into OutputExtensions. An item without data, or with an index out
    // of range, leaves OutputFormatExt as it was.
    QObject::connect(mw.formatBox, &QComboBox::currentIndexChanged, mw.formatBox, [target](int) {
        const QVariant data = target->formatBox->currentData();
        const auto extensions = OutputExtensions();
        if (data.isValid() && data.toInt() >= 0 &&
            data.toInt() < static_cast<int>(extensions.size())) {
            target->settings.OutputFormatExt = extensions[static_cast<size_t>(data.toInt())];
        }
    });
    QObject::connect(mw.list, &QTreeView::customContextMenuRequested, mw.list,
                     [target](const QPoint& at) {
                         // A right click with nothing selected shows no menu.
                         if (target->list->selectionModel()->hasSelection()) {
                             target->popup->popup(target->list->viewport()->mapToGlobal(at));
                         }
                     });
    // The preview follows the current row and is cleared when there is none.
    QObject::connect(mw.list->selectionModel(), &QItemSelectionModel::currentRowChanged, mw.preview,
                     [target](const QModelIndex& current) {
                         target->preview->ShowFile(
                             current.isValid() ? target->model->Text(current.row()) : QString());
                     });
    // A list emptied by New has no current row, and says nothing about it.
    QObject::connect(mw.model, &QAbstractItemModel::modelReset, mw.preview,
                     [target] { target->preview->ShowFile(QString()); });
    auto* listEvents = new FileListEvents(mw);
    // Mouse events reach the viewport and key events the view itself, so the filter sits on both.
    mw.list->installEventFilter(listEvents);
    mw.list->viewport()->installEventFilter(listEvents);

    mw.window->onResize = [target] { RunLayoutPass(*target); };
    mw.window->onDrop = [target](const std::vector<std::string>& paths) {
        DropPaths(*target, paths);
    };
    // Returning false keeps the window open. While askStopRun is set, closing only asks; a yes
    // marks closeAfterRun for the end of the run.
    mw.window->onClose = [target] {
        if (target->askStopRun) {
            // A conversion runs: it stops only when the user says so, and the window closes
            // once the file in hand is finished.
            if (target->askStopRun()) {
                target->closeAfterRun = true;
            }
            return false;
        }
        return true;
    };

    // 5. The window-wide shortcuts; the list's own come with its first event. Beside them the
    // desktop's usual keys; Delete, like Ctrl+Del, acts only while the list has the focus.
    InstallShortcut(mw, "Ctrl+N", kCmdNew);
    InstallShortcut(mw, "Alt+X", kCmdExit);
    InstallShortcut(mw, "F5", kCmdConvert);
    InstallShortcut(mw, "F1", kCmdManual);
    InstallShortcut(mw, "Ctrl+O", kCmdAddInputFiles);
    // Del and Ctrl+Del both map to Delete, and RunCommand ignores them unless the list has the
    // focus.
    InstallShortcut(mw, "Del", kCmdDelete);
    InstallShortcut(mw, "Ctrl+Q", kCmdExit);
    InstallShortcut(mw, "Ctrl+,", kCmdPreferences);
    // F10 opens the first menu, as in other desktop programs.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), mw.window);
    menuKey->setObjectName(QStringLiteral("shortcut_menu"));
    // Opens the first menu of the bar; a bar without menus ignores the key.
    QObject::connect(menuKey, &QShortcut::activated, menuKey, [target] {
        QMenuBar* bar = target->window->menuBar();
        if (!bar->actions().isEmpty()) {
            bar->setActiveAction(bar->actions().front());
        }
    });
    return owned;
}

// Runs after BuildMainWindow. The maximized state is set before show so the window opens
// maximized. The frame check and the layout pass come after show, when the frame and the bars have
// their real sizes.
void FinishMainWindow(MainWindow& mw) {
    if (mw.settings.IsMaximized == 1) {
        mw.window->setWindowState(mw.window->windowState() | Qt::WindowMaximized);
    }
    if (mw.settings.RecentOutFolders.empty()) {
        // Without recent output folders the box gets one empty item to start with.
        mw.folderBox->addItem(QString());
    }
    FillOutputFormatBox(mw);
    RunCommand(mw, kCmdNew);
    mw.window->show();
    // Now that the window system has added its frame, the frame too comes onto the screen.
    const QRect frame = mw.window->frameGeometry();
    // The frame geometry exists only after show, so this second check can move a window whose
    // title bar would lie off screen.
    const QRect placed = PlaceOnScreen(frame, AvailableScreenAreas());
    if (placed.topLeft() != frame.topLeft()) {
        mw.window->move(placed.topLeft());
    }
    RunLayoutPass(mw);
    if (!mw.screenshotMode) {
        // The scheduled update check is left out in screenshot mode.
        RunScheduledUpdateCheck(mw);
    }
}

void RunCommand(MainWindow& mw, int command) {
    // Read once before any command acts on the focus.
    const bool listHasFocus = mw.list->hasFocus();
    switch (command) {
        case kCmdNew:
            FillOutputFolderBox(mw);
            // New fills the folder box again, resets the run state and empties the list.
            ResetRunState(mw.state);
            mw.model->Clear();
            {
                // The signal is blocked so that clearing the box does not call its
                // currentTextChanged handler and write an empty OutputFolder after the reset.
                const QSignalBlocker block(mw.folderBox);
                mw.folderBox->setCurrentIndex(-1);
            }
            SetStatusText(mw, GetText("General", "Ready"));
            mw.list->setFocus();
            break;
        case kCmdExit:
            mw.window->close();
            break;
        case kCmdAddInputFiles:
            OpenAddInputChooser(mw);
            break;
        case kCmdSelectOutputFolder:
            SelectOutputFolder(mw);
            break;
        case kCmdOutputFormatOptions:
            mw.state.PreferencesStartPage = 3;
            ShowPreferencesDialog(mw);
            break;
        case kCmdImportFiles:
            ImportListDialog(mw);
            break;
        case kCmdExportFiles:
            ExportListDialog(mw);
            break;
        case kCmdCopy:
            // The Copy, Delete and Select All shortcuts are window-wide, so these commands act
            // only while the list has the focus.
            if (listHasFocus) {
                CopySelection(mw);
            }
            break;
        case kCmdDelete:
            if (listHasFocus) {
                DeleteSelection(mw);
            }
            break;
        case kCmdSelectAll:
            if (listHasFocus) {
                SelectAllRows(mw);
            }
            break;
        case kCmdConvert:
            RunConvertCommand(mw);
            break;
        case kCmdCustomConverter:
            ShowConverterFinder(mw);
            break;
        case kCmdPreferences:
            ShowPreferencesDialog(mw);
            break;
        case kCmdManual:
            OpenExternal(mw.manualPath);
            break;
        case kCmdSendFeedback:
            OpenExternal(FeedbackMailUrl(ProductTitle()));
            break;
        case kCmdVisitHomepage:
            OpenExternal(HomePageUrl());
            break;
        case kCmdCheckForNewVersion:
            RunManualUpdateCheck(mw);
            break;
        case kCmdAbout:
            ShowAboutDialog(mw);
            break;
        default:
            break;
    }
}

// Before the window is visible the size-hint heights from building stay in use.
void RunLayoutPass(MainWindow& mw) {
    // The bars' outer heights as they stand now, so the rows below keep their distance to the
    // status bar whatever the style made of them. The window's own layout runs first, so that
    // a toolbar made anew a moment ago counts with its real height.
    if (mw.window->isVisible()) {
        mw.window->layout()->activate();
        mw.metrics.menuHeight = mw.window->menuBar()->height();
        // A hidden toolbar takes no height from the body.
        mw.metrics.toolbarHeight = mw.toolbar->isVisible() ? mw.toolbar->height() : 0;
        mw.metrics.statusBarHeight = mw.window->statusBar()->height();
    }
    // The window's inner width and height feed W, and through the bar heights B, of the pass
    // rules. FitRowsToFont must follow, since it moves rows relative to what ApplyRules set.
    ApplyRules(mw, LayoutPassRules(), mw.window->width(), mw.window->height());
    FitRowsToFont(mw);
    // The preview ends with the list, whatever the font made of the list; too small a preview
    // shows nothing worth its place.
    mw.preview->resize(mw.preview->width(),
                       std::max(0, mw.list->geometry().bottom() + 1 - mw.preview->y()));
    constexpr int kSmallestPreview = 40;
    mw.preview->setVisible(mw.preview->height() >= kSmallestPreview);
    mw.window->update();
}

// PendingRebuild 2 rebuilds only the main toolbar. PendingRebuild 1 reloads the theme and rebuilds
// menus, all toolbars, the Convert image and the box icons. Any other value rebuilds nothing. In
// both rebuilds the flag goes back to 0 and a layout pass follows.
void RebuildAfterPreferences(MainWindow& mw, int formatIndex) {
    if (mw.state.PendingRebuild == 2) {
        LoadTheme(mw.pictures, mw.settings, mw.catalogue, mw.gfxFolder, false, false, true);
        BuildMainToolbar(mw);
        // A toolbar added to a visible window has to be shown explicitly.
        mw.toolbar->show();
        mw.state.PendingRebuild = 0;
        RunLayoutPass(mw);
    } else if (mw.state.PendingRebuild == 1) {
        LoadTheme(mw.pictures, mw.settings, mw.catalogue, mw.gfxFolder, true, true, true);
        BuildMenus(mw);
        BuildMainToolbar(mw);
        mw.folderToolbar =
            BuildSmallToolbar(mw, mw.folderToolbar, kOutputFolderToolbar, kCmdSelectOutputFolder);
        mw.formatToolbar =
            BuildSmallToolbar(mw, mw.formatToolbar, kOutputFormatToolbar, kCmdOutputFormatOptions);
        SetConvertButtonImage(mw);
        SetBoxIcons(mw);
        mw.toolbar->show();
        mw.state.PendingRebuild = 0;
        RunLayoutPass(mw);
    }
    // findData gives -1 when no item holds that index; the selection is then left as it is.
    const int item = mw.formatBox->findData(formatIndex);
    if (item >= 0) {
        mw.formatBox->setCurrentIndex(item);
    }
    // The folder box is filled again only when its item count differs from
    // settings.OutFoldersNumber.
    if (mw.folderBox->count() != mw.settings.OutFoldersNumber) {
        FillOutputFolderBox(mw);
    }
}

// A maximized window stores only the flag and keeps the normal place from the last save. A
// minimized one stores nothing, so its place is not saved as the minimized geometry.
void RunExitSteps(MainWindow& mw) {
    const Qt::WindowStates windowState = mw.window->windowState();
    if (windowState & Qt::WindowMaximized) {
        mw.settings.IsMaximized = 1;
    } else if (!(windowState & Qt::WindowMinimized)) {
        mw.settings.IsMaximized = 0;
        mw.settings.X = mw.window->x();
        mw.settings.Y = mw.window->y();
        mw.settings.Width = mw.window->width();
        mw.settings.Height = mw.window->height();
    }
    // With the history set to 0, the recent output folders are not saved.
    if (mw.settings.OutFoldersHistory == 0) {
        mw.settings.RecentOutFolders.clear();
    }
    SaveConfiguration(mw.settings, mw.state.ConfigPath);
}

// When work can be stopped, it is asked to stop and the window closes after the run. Otherwise all
// windows are closed at once.
void EndForTermination(MainWindow& mw) {
    if (mw.stopWorkNow) {
        mw.closeAfterRun = true;
        mw.stopWorkNow();
        return;
    }
    QApplication::closeAllWindows();
}

void OpenExternal(const std::string& target) {
    const QString text = ToQt(target);
    // A text starting with "/" is taken as a local path and turned into a file URL. Anything else
    // is parsed as a URL in tolerant mode.
    const QUrl url = text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text)
                                                       : QUrl(text, QUrl::TolerantMode);
    QDesktopServices::openUrl(url);
}

}  // namespace tessaro
