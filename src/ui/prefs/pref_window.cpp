/*
 * Builds the preferences dialog from the row, panel and rule tables, fills each control from the
 * settings, keeps the rules applied as controllers change, and writes the controls back on OK.
 * CreatePreferencesWindow sizes `rows` and `panels` to match the tables. BuildWindow then lays out
 * the selector, header band, pages and buttons, and connects the rules. Each row is filled with
 * its main control's signals blocked, every rule is applied once, the start page is shown and the
 * sizes are fixed. Both OK and Defaults end in Finish, which saves the configuration and accepts
 * the dialog. `window.rows[i]` always belongs to `PrefRows()[i]`, and RowIndex and FindRowWidgets
 * rely on that.
 */
#include "ui/prefs/pref_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/text.h"
#include "persist/config.h"
#include "ui/prefs/pref_controls.h"

namespace tessaro {
namespace {

// Sizes of the window: a page area of 450 x 255 beside a page selector 120 wide.
constexpr int kPageWidth = 450;
constexpr int kPageHeight = 255;
constexpr int kSelectorWidth = 120;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 25;

// ---- rows and rules ----

size_t RowIndex(const PrefRow& row) { return static_cast<size_t>(&row - PrefRows().data()); }

// The position a rule reads from its controller: the selected item, or 1 for a checked box.
int ControllerState(const RowWidgets& controller) {
    // A checkbox controller takes precedence over a list, so a rule reads 0 or 1 from it.
    if (controller.check != nullptr) {
        return controller.check->checkState() == Qt::Checked ? 1 : 0;
    }
    // -1 also comes from a list with nothing selected; ApplyRule treats any negative state as off.
    return controller.list != nullptr ? controller.list->currentIndex() : -1;
}

// The selected item's text in lower case, or "" when nothing is selected. ShowPanels compares it
// with panel names, so a panel name with upper-case letters never matches.
std::string SelectedFormat(const RowWidgets& controller) {
    if (controller.list == nullptr || controller.list->currentIndex() < 0) {
        return {};
    }
    return LowerAscii(controller.list->currentText().toStdString());
}

// The label is toggled together with the field so that it greys out and hides along with its
// controls.
void SetRowEnabled(RowWidgets& row, bool enabled) {
    row.label->setEnabled(enabled);
    row.field->setEnabled(enabled);
}

void SetRowVisible(RowWidgets& row, bool visible) {
    row.label->setVisible(visible);
    row.field->setVisible(visible);
}

// ---- layout ----

QGridLayout* NewRowGrid(QWidget* parent) {
    // Column 0 holds labels and column 1 the controls, which take the spare width. Vertical
    // spacing is 0 because AddRow sets each line's height through its row minimum.
    auto* grid = new QGridLayout(parent);
    grid->setContentsMargins(10, 5, 10, 5);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(0);
    grid->setColumnMinimumWidth(0, kLabelWidth);
    grid->setColumnMinimumWidth(1, kControlWidth);
    grid->setColumnStretch(1, 1);
    return grid;
}

// A scrolling area around `inner`, scrolled by 10 pixels a step.
QScrollArea* NewScrollArea(QWidget* parent, QWidget* inner) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(inner);
    // Tab goes straight to the rows, and the area scrolls to the row that has the focus.
    area->setFocusPolicy(Qt::NoFocus);
    // A mouse-wheel or arrow step moves the area by 10 pixels.
    area->verticalScrollBar()->setSingleStep(10);
    return area;
}

void AddRow(PreferencesWindow& w, RowWidgets& r, QWidget* parent, QGridLayout* grid) {
    const int line =
        grid->rowCount() == 1 && grid->itemAtPosition(0, 0) == nullptr ? 0 : grid->rowCount();
    r.label = new QLabel(PrefText(r.row->key), parent);
    r.field = new QWidget(parent);
    auto* box = new QHBoxLayout(r.field);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    RowBuild build{w, r, box};
    // The kind's build helper creates the controls inside `box`. MainControl then returns the one
    // that takes the RowId as its objectName, e.g. "Interface//UI Theme" for a row with no panel.
    OpsOf(*r.row).build(build);
    QWidget* main = MainControl(r);
    main->setObjectName(QString::fromStdString(RowId(*r.row)));
    // The label's mnemonic moves the focus to the main control.
    r.label->setBuddy(main);
    grid->addWidget(r.label, line, 0, Qt::AlignVCenter | Qt::AlignLeft);
    grid->addWidget(r.field, line, 1, Qt::AlignVCenter);
    grid->setRowMinimumHeight(line, kRowPitch);
}

// Builds page `page`: its own rows, then a host for its panels under them.
QWidget* BuildPage(PreferencesWindow& w, PrefPage page) {
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* rowsWidget = new QWidget(inner);
    QGridLayout* grid = NewRowGrid(rowsWidget);
    column->addWidget(rowsWidget);

    const std::span<const PrefRow> rows = PrefRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows with an empty panel name belong to the page itself and come before any panel.
        if (rows[i].page == page && rows[i].panel[0] == '\0') {
            AddRow(w, w.rows[i], rowsWidget, grid);
        }
    }

    QStackedWidget* host = nullptr;
    const std::span<const PrefPanel> panels = PrefPanels();
    for (size_t p = 0; p < panels.size(); ++p) {
        if (panels[p].page != page) {
            continue;
        }
        // The host is created on the first panel of the page. Its widget 0 is an empty
        // placeholder, which ApplyRule shows when no panel matches.
        if (host == nullptr) {
            host = new QStackedWidget(inner);
            host->addWidget(new QWidget(host));
            column->addWidget(host, 1);
        }
        auto* panelInner = new QWidget;
        QGridLayout* panelGrid = NewRowGrid(panelInner);
        panelGrid->setContentsMargins(10, 0, 10, 5);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].page == page && std::string_view(rows[i].panel) == panels[p].name) {
                AddRow(w, w.rows[i], panelInner, panelGrid);
            }
        }
        // A stretching line below the last row keeps the rows at the top of the panel.
        panelGrid->setRowStretch(panelGrid->rowCount(), 1);
        QWidget* panelWidget = panels[p].scrolling ? NewScrollArea(host, panelInner) : panelInner;
        panelWidget->setObjectName(QString(PageKey(page)) + "/" + panels[p].name);
        host->addWidget(panelWidget);
        // `w.panels` follows PrefPanels by index, and ApplyRule reads the table entry, widget and
        // host from here.
        w.panels[p] = {&panels[p], panelWidget, host, host->widget(0)};
    }
    // Without panels, the stretch pushes the rows up. With panels, the row grid loses its bottom
    // margin so the panel grid continues directly below it.
    if (host == nullptr) {
        column->addStretch(1);
    } else {
        grid->setContentsMargins(10, 5, 10, 0);
    }

    QWidget* pageWidget = IsScrollingPage(page) ? NewScrollArea(w.pages, inner) : inner;
    pageWidget->setObjectName(PageKey(page));
    return pageWidget;
}

// Each rule listens to its controller's change signal, with the control as context so the
// connection ends with it. Every controller must be a checkbox or a list.
void ConnectRules(PreferencesWindow& w) {
    for (const PrefRule& rule : PrefRules()) {
        RowWidgets* controller = FindRowWidgets(w, rule.controller);
        PreferencesWindow* window = &w;
        const RuleId id = rule.id;
        if (controller->check != nullptr) {
            QObject::connect(controller->check, &QCheckBox::stateChanged, controller->check,
                             [window, id] { ApplyRule(*window, id); });
        } else {
            QObject::connect(controller->list, &QComboBox::currentIndexChanged, controller->list,
                             [window, id] { ApplyRule(*window, id); });
        }
    }
}

void BuildWindow(PreferencesWindow& w, QWidget* parent) {
    // Title, system menu and close button only; no help or minimize buttons are requested.
    w.dialog = new QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                       Qt::WindowCloseButtonHint);
    QDialog* dialog = w.dialog;
    dialog->setObjectName("Preferences");
    dialog->setWindowTitle(PrefText("Title"));
    dialog->setModal(true);

    auto* outer = new QGridLayout(dialog);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setHorizontalSpacing(10);
    outer->setVerticalSpacing(10);

    w.selector = new QTreeWidget(dialog);
    w.selector->setObjectName("PageSelector");
    w.selector->setHeaderHidden(true);
    w.selector->setRootIsDecorated(true);
    w.selector->setFixedWidth(kSelectorWidth);
    w.selector->setSelectionMode(QAbstractItemView::SingleSelection);
    // Top-level items are added in PrefPage order, so an item's index is its page index, which the
    // selector connection passes to ShowPage.
    for (int page = 0; page < kPrefPageCount; ++page) {
        auto* item = new QTreeWidgetItem(w.selector, {PrefText(PageKey(PrefPage(page)))});
        if (w.services.pageIcon) {
            item->setIcon(0, w.services.pageIcon(PrefPage(page)));
        }
    }
    // The selector spans the band row and the page row.
    outer->addWidget(w.selector, 0, 0, 2, 1);

    auto* band = new QFrame(dialog);
    band->setFrameShape(QFrame::Box);
    band->setFrameShadow(QFrame::Plain);
    // The band is drawn in the colours of a text field, white on a light palette and dark on
    // a dark one, so that its title reads on either.
    band->setAutoFillBackground(true);
    band->setBackgroundRole(QPalette::Base);
    band->setForegroundRole(QPalette::Text);
    band->setFixedHeight(30);
    auto* bandBox = new QHBoxLayout(band);
    bandBox->setContentsMargins(10, 0, 10, 0);
    w.header = new QLabel(band);
    w.header->setObjectName("PageHeader");
    w.header->setForegroundRole(QPalette::Text);
    QFont title = w.header->font();
    title.setPointSize(10);
    title.setBold(true);
    w.header->setFont(title);
    bandBox->addWidget(w.header);
    outer->addWidget(band, 0, 1);

    w.pages = new QStackedWidget(dialog);
    w.pages->setMinimumSize(kPageWidth, kPageHeight);
    outer->addWidget(w.pages, 1, 1);
    outer->setRowStretch(1, 1);
    // Pages are stacked in enum order, so a stack index equals a PrefPage value.
    for (int page = 0; page < kPrefPageCount; ++page) {
        w.pages->addWidget(BuildPage(w, PrefPage(page)));
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    w.defaultsButton = new QPushButton(UiText("Dialog", "Defaults"), dialog);
    w.okButton = new QPushButton(UiText("Dialog", "OK"), dialog);
    w.cancelButton = new QPushButton(UiText("Dialog", "Cancel"), dialog);
    for (QPushButton* button : {w.defaultsButton, w.okButton, w.cancelButton}) {
        button->setMinimumSize(kButtonWidth, kButtonHeight);
    }
    w.defaultsButton->setObjectName("Defaults");
    w.okButton->setObjectName("OK");
    w.cancelButton->setObjectName("Cancel");
    // Enter triggers OK.
    w.okButton->setDefault(true);
    buttons->addWidget(w.defaultsButton);
    buttons->addStretch(1);
    buttons->addWidget(w.okButton);
    buttons->addWidget(w.cancelButton);
    outer->addLayout(buttons, 2, 0, 1, 2);

    PreferencesWindow* window = &w;
    // indexOfTopLevelItem gives -1 when there is no current item, which ShowPage ignores.
    QObject::connect(w.selector, &QTreeWidget::currentItemChanged, dialog, [window] {
        ShowPage(*window, window->selector->indexOfTopLevelItem(window->selector->currentItem()));
    });
    QObject::connect(w.okButton, &QPushButton::clicked, dialog,
                     [window] { AcceptPreferences(*window); });
    // Cancel rejects without running any row's store.
    QObject::connect(w.cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(w.defaultsButton, &QPushButton::clicked, dialog,
                     [window] { ResetPreferencesToDefaults(*window); });
    // Runs after every page is built, since the controllers' checkbox or list widgets exist only
    // once AddRow has built them.
    ConnectRules(w);
}

// True when any panel of the page scrolls; FixSizes then counts the page as scrolling.
bool HasScrollingPanel(PrefPage page) {
    for (const PrefPanel& panel : PrefPanels()) {
        if (panel.page == page && panel.scrolling) {
            return true;
        }
    }
    return false;
}

// The page area is at least 450 x 255 and grows only where labels or controls need more in
// the current fonts: as wide as the widest page (with room for a scroll bar) and as high as
// the highest page whose rows do not scroll.
void FixSizes(PreferencesWindow& w) {
    // Example: a scrolling page with a width hint of 470 and a 16-pixel scroll bar needs 486. Only
    // non-scrolling pages raise the height, because scrolling ones can shrink to fit.
    const int scrollBar = w.dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int width = kPageWidth;
    int height = kPageHeight;
    for (int index = 0; index < kPrefPageCount; ++index) {
        const PrefPage page = PrefPage(index);
        const QSize hint = w.pages->widget(index)->sizeHint();
        const bool scrolls = IsScrollingPage(page) || HasScrollingPanel(page);
        width = std::max(width, hint.width() + (scrolls ? scrollBar : 0));
        if (!scrolls) {
            height = std::max(height, hint.height());
        }
    }
    // Fixing the page area and then the dialog to its size hint makes the window non-resizable.
    w.pages->setFixedSize(width, height);
    w.dialog->adjustSize();
    w.dialog->setFixedSize(w.dialog->sizeHint());
}

// Returns the selected item's data (not its position), or -1 when nothing is selected.
int SelectedOutputFormat(PreferencesWindow& w) {
    RowWidgets* formats = FindRowWidgets(w, "Output//Output Format");
    return formats->list->currentIndex() >= 0 ? formats->list->currentData().toInt() : -1;
}

// The rebuild the main window owes: 2 when only the icon size differs, 1 when the theme does.
int RebuildFor(const std::string& theme, int64_t size, const ConverterSettings& against) {
    // The theme check comes last and overrides: both differing gives 1, only the size gives 2,
    // neither gives 0.
    int rebuild = 0;
    if (size != against.UiSize) {
        rebuild = 2;
    }
    if (theme != against.UiTheme) {
        rebuild = 1;
    }
    return rebuild;
}

// Shared by OK and Defaults: marks the outcome applied, records the output format, saves the
// configuration and closes the dialog as accepted.
void Finish(PreferencesWindow& w) {
    w.outcome.applied = true;
    w.outcome.outputFormat = SelectedOutputFormat(w);
    SaveConfiguration(*w.settings, w.services.configPath);
    w.dialog->accept();
}

}  // namespace

// Deleting the dialog also deletes all its child widgets through Qt's parent ownership.
PreferencesWindow::~PreferencesWindow() { delete dialog.data(); }

// Goes from id to table row, then to the `rows` entry at the same index; nullptr for an unknown
// id.
RowWidgets* FindRowWidgets(PreferencesWindow& window, std::string_view id) {
    const PrefRow* row = FindRow(id);
    return row != nullptr ? &window.rows[RowIndex(*row)] : nullptr;
}

void ShowPage(PreferencesWindow& window, int index) {
    // Indices outside the nine pages, including -1, leave the page and header unchanged.
    if (index < 0 || index >= kPrefPageCount) {
        return;
    }
    window.pages->setCurrentIndex(index);
    window.header->setText(PrefText(PageKey(PrefPage(index))));
}

// A linear search; if two rules shared an id, the last one would be used.
void ApplyRule(PreferencesWindow& window, RuleId id) {
    const PrefRule* rule = nullptr;
    for (const PrefRule& candidate : PrefRules()) {
        if (candidate.id == id) {
            rule = &candidate;
        }
    }
    if (rule == nullptr) {
        return;
    }
    const RowWidgets& controller = *FindRowWidgets(window, rule->controller);
    const int state = ControllerState(controller);
    // Bit `state` of `states` decides. Example: states 6 (bits 1 and 2) turns rows on at positions
    // 1 and 2 and off at 0. States outside 0..31 count as off, which also keeps the shift within
    // 32 bits.
    const bool on = state >= 0 && state < 32 && (rule->states >> state & 1u) != 0;
    switch (rule->effect) {
        case RuleEffect::EnableRows:
        case RuleEffect::ShowRows:
            for (RowWidgets& row : window.rows) {
                if (row.row->rule != id) {
                    continue;
                }
                if (rule->effect == RuleEffect::EnableRows) {
                    SetRowEnabled(row, on);
                } else {
                    SetRowVisible(row, on);
                }
            }
            break;
        case RuleEffect::ShowPanels: {
            // A panel with shownAt -1 matches when the selected format text equals its name, and
            // any other panel matches its position. The last match wins, and with no match the
            // host shows its placeholder.
            const std::string format = SelectedFormat(controller);
            QWidget* shown = nullptr;
            QStackedWidget* host = nullptr;
            for (PanelWidgets& panel : window.panels) {
                if (panel.panel == nullptr || panel.panel->rule != id) {
                    continue;
                }
                host = panel.host;
                const bool match = panel.panel->shownAt < 0 ? format == panel.panel->name
                                                            : state == panel.panel->shownAt;
                if (match) {
                    shown = panel.widget;
                }
            }
            // If the rule governs no panel, the host stays null and nothing changes.
            if (host != nullptr) {
                host->setCurrentWidget(shown != nullptr ? shown : host->widget(0));
            }
            break;
        }
    }
}

std::unique_ptr<PreferencesWindow> CreatePreferencesWindow(QWidget* parent, PrefPage startPage,
                                                           ConverterSettings& settings,
                                                           const PreferencesServices& services) {
    auto window = std::make_unique<PreferencesWindow>();
    PreferencesWindow& w = *window;
    w.settings = &settings;
    w.services = services;
    // Snapshot of the configuration text as it was before the dialog made any change.
    w.textAtOpening = ConfigurationText(settings);
    // An empty WatermarkFonts is seeded with WatermarkFont, and this change to the settings
    // remains even if the dialog is cancelled.
    if (settings.WatermarkFonts.empty()) {
        settings.WatermarkFonts = settings.WatermarkFont;
    }
    const std::span<const PrefRow> rows = PrefRows();
    // Each row points to its table entry before BuildWindow, because AddRow and the build helpers
    // read `r.row`.
    w.rows.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        w.rows[i].row = &rows[i];
    }
    w.panels.resize(PrefPanels().size());
    BuildWindow(w, parent);

    for (RowWidgets& row : w.rows) {
        // Blocking the main control's signals keeps rules from firing while rows fill; all rules
        // are then applied once, in table order.
        const QSignalBlocker quiet(MainControl(row));
        OpsOf(*row.row).fill(w, row);
    }
    for (const PrefRule& rule : PrefRules()) {
        ApplyRule(w, rule.id);
    }
    const int start = static_cast<int>(startPage);
    // The selector item is clamped to a valid page, while ShowPage gets the raw value and ignores
    // it when out of range.
    w.selector->setCurrentItem(w.selector->topLevelItem(std::clamp(start, 0, kPrefPageCount - 1)));
    ShowPage(w, start);
    // Sizes are fixed after filling, so the hints reflect the filled controls in the current
    // fonts.
    FixSizes(w);
    w.selector->setFocus();
    return window;
}

void AcceptPreferences(PreferencesWindow& window) {
    ConverterSettings& settings = *window.settings;
    RowWidgets& theme = *FindRowWidgets(window, "Interface//UI Theme");
    RowWidgets& size = *FindRowWidgets(window, "Interface//UI Size");
    // The shown size is the list position, or the stored size when nothing is selected.
    const int64_t shownSize =
        size.list->currentIndex() >= 0 ? size.list->currentIndex() : settings.UiSize;
    // Computed before the rows store, because storing overwrites the UiTheme and UiSize it
    // compares with.
    window.outcome.pendingRebuild = RebuildFor(SelectedTheme(window, theme), shownSize, settings);
    for (RowWidgets& row : window.rows) {
        OpsOf(*row.row).store(window, row);
    }
    // Derived after storing: colour correction is on when any adjustment differs from neutral.
    // Example: brightness 0, contrast 0, gamma 1.0 and invert 0 turn it off.
    settings.DoImageColorCorrection = settings.ImageBrightness != 0 ||
                                      settings.ImageContrast != 0 || settings.ImageGamma != 1.0f ||
                                      settings.ImageInvert == 1;
    Finish(window);
}

void ResetPreferencesToDefaults(PreferencesWindow& window) {
    // No is the default answer, so Enter does not reset.
    const QMessageBox::StandardButton answer = QMessageBox::question(
        window.dialog, UiText("Msg", "Reset to Defaults"), UiText("Msg", "Ask reset to defaults"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return;
    }
    ConverterSettings& settings = *window.settings;
    // A copy of the settings before the reset, kept for the rebuild comparison.
    const ConverterSettings before = settings;
    DesktopSize desktop;
    // Without a primary screen, the desktop size keeps its default value.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        desktop = {screen->size().width(), screen->size().height()};
    }
    ApplyDefaults(settings, false, desktop);
    // The main window shows the theme and size stored before the reset, so those are what the
    // defaults are compared with.
    window.outcome.pendingRebuild = RebuildFor(before.UiTheme, before.UiSize, settings);
    Finish(window);
}

}  // namespace tessaro
