// The preferences dialog on real widgets (Qt's offscreen platform): the tables it is built
// from, filling, the rules, the slider and spin box pairs, the requesters, OK, Defaults, Cancel
// and the keyboard.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "app/value_checks.h"
#include "persist/config.h"
#include "persist/language.h"
#include "ui/prefs/colours.h"
#include "ui/prefs/pair_spin_box.h"
#include "ui/prefs/pref_window.h"

namespace tessaro {
namespace {

// Fixed seconds value that FixedDefaults writes into both date settings, so every test starts from
// the same known dates rather than from values that depend on when it runs.
constexpr int32_t kFixedDate = 1600000000;

// Baseline record that init() restores before each test: whatever ApplyDefaults gives for these
// arguments, with UpdateDate pinned to kFixedDate and CustomTimestamp pinned 37 seconds later, at
// 1600000037.
ConverterSettings FixedDefaults() {
    ConverterSettings settings;
    ApplyDefaults(settings, false, {1920, 1080});
    settings.UpdateDate = kFixedDate;
    settings.CustomTimestamp = kFixedDate + 37;  // seconds the picker does not show
    return settings;
}

// Reads the whole file in binary mode, so okWithoutChangesKeepsTheFile compares exact bytes, line
// endings included. If the file cannot be opened, nothing is copied and the result is an empty
// string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `answer` on the next modal widget other than `dialog` once it is up (a message box or
// a requester started by a click), so a test can drive the real platform dialogs.
void AnswerNextModal(QWidget* dialog, std::function<void(QWidget*)> answer) {
    // The timer has no parent. It deletes itself once it has found the modal. Polling is needed
    // because the click that opens the modal blocks in the modal's own event loop, and timer
    // events still run inside that nested loop.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, dialog, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        // Skipping `dialog` makes the timer wait past the preferences dialog for the message box
        // or requester it opens. With nullptr, as in opensOnTheStartPage, the first modal of any
        // kind is taken, which is the preferences dialog itself.
        if (modal != nullptr && modal != dialog) {
            // Stopping before `answer` runs means the callback fires only once, even if `answer`
            // clicks a button that starts yet another event loop. deleteLater defers deletion
            // because this lambda is running from the timer's own signal.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    // Polls every 10 ms until a matching modal is active; the timer never stops if none appears.
    timer->start(10);
}

}  // namespace

// Qt Test fixture. Each private slot is a test, a slot ending in _data supplies its rows, and
// init() runs before every test. Tests read settings_ after OK, Defaults or Cancel to see what the
// dialog wrote back into it.
class PrefsTest : public QObject {
    Q_OBJECT

  private:
    // Temporary folder that holds config.ini for the whole run; Qt removes it when the fixture is
    // destroyed.
    QTemporaryDir folder_;
    // Record the dialog fills from and writes into. The tests observe changes here right after
    // AcceptPreferences, Defaults or even plain opening.
    ConverterSettings settings_;
    // Configuration path and theme list handed to each window; init() rebuilds both.
    PreferencesServices services_;

    // Shows the window at once, so visibility, focus and layout checks see real geometry. The
    // caller owns the returned window, and it closes when the pointer goes out of scope.
    std::unique_ptr<PreferencesWindow> Open(PrefPage page = PrefPage::General) {
        auto window = CreatePreferencesWindow(nullptr, page, settings_, services_);
        window->dialog->show();
        return window;
    }
    // Row ids take the form page/panel/key, with an empty panel giving a double slash, as in
    // "Advanced//Existing Outputs". qFatal stops the whole run on an unknown id instead of
    // returning a null reference.
    static RowWidgets& Row(PreferencesWindow& window, const char* id) {
        RowWidgets* row = FindRowWidgets(window, id);
        if (row == nullptr) {
            qFatal("no row %s", id);
        }
        return *row;
    }

  private slots:
    // Each test starts from the pinned defaults with no config file, so assertions that the file
    // does not exist mean this test wrote nothing. The theme list holds a name differing only in
    // case ("Flat") and an entry with an empty name ("bare") for the sorting and dropping checks
    // in rebuildNamesWhatChanged.
    void init() {
        settings_ = FixedDefaults();
        services_ = {};
        services_.configPath = folder_.filePath("config.ini").toStdString();
        services_.themes = {{"handdrawn", "Hand-drawn"}, {"Flat", "Flat"}, {"bare", ""}};
        QFile::remove(folder_.filePath("config.ini"));
    }

    // The tables agree with themselves, the language table and the settings record.
    void tablesAreConsistent() {
        // insert() returns false for an id seen before, so a duplicate row id fails with that id
        // as the message.
        std::set<std::string> ids;
        for (const PrefRow& row : PrefRows()) {
            QVERIFY2(ids.insert(RowId(row)).second, RowId(row).c_str());
            // Every row key, and every item of a row's list, must have a text in the language
            // table's Preferences section.
            QVERIFY2(GetText("Preferences", row.key) != kNoStringError, row.key);
            for (const char* item : row.items) {
                QVERIFY2(GetText("Preferences", item) != kNoStringError, item);
            }
            // A row naming a panel must match a panel with that name on its own page. The
            // comparison converts to std::string, so contents are compared, not pointers.
            if (row.panel[0] != '\0') {
                bool found = false;
                for (const PrefPanel& panel : PrefPanels()) {
                    found =
                        found || (panel.page == row.page && row.panel == std::string(panel.name));
                }
                QVERIFY2(found, RowId(row).c_str());
            }
            // Slider and spin box pairs need a non-empty range (min below max), and a range naming
            // a value check must name an existing Range rule.
            if (row.kind == ControlKind::Pair || row.kind == ControlKind::GammaPair) {
                if (row.range.check != nullptr) {
                    const ValueCheck* check = FindValueCheck(row.range.check);
                    QVERIFY2(check != nullptr && check->rule == CheckRule::Range, row.key);
                }
                QVERIFY2(RangeOf(row).min < RangeOf(row).max, row.key);
            }
            // Depth lists find the setting they edit through their panel name, so each such panel
            // must map to one.
            if (row.kind == ControlKind::DepthList) {
                QVERIFY2(DepthSetting(row.panel) != nullptr, row.panel);
            }
        }
        // Each rule's controller must be a real row that is not a slider pair.
        for (const PrefRule& rule : PrefRules()) {
            const PrefRow* controller = FindRow(rule.controller);
            QVERIFY2(controller != nullptr, rule.controller);
            QVERIFY(controller->kind != ControlKind::Pair);
        }
        // Every stored setting is shown by exactly one row, except those the dialog never
        // shows: the version, the window geometry, dates and lists it keeps by itself.
        const std::set<std::string> unshown = {"Cfg",
                                               "UpdateDate",
                                               "IsMaximized",
                                               "X",
                                               "Y",
                                               "Width",
                                               "Height",
                                               "DoImageColorCorrection",
                                               "WatermarkFonts",
                                               "WatermarkFontColors",
                                               "WatermarkBackColors",
                                               "RecentOutFolders"};
        // Counts, for each stored field, the rows that show it: a row editing it directly, a depth
        // list whose panel maps to it, or a Number row whose extra member is it. Each true term
        // adds 1. Fields in `unshown` must count 0 and all others exactly 1, so no setting is
        // shown twice or left out.
        for (const SettingField& field : SettingFields()) {
            int shown = 0;
            for (const PrefRow& row : PrefRows()) {
                const bool depth = row.kind == ControlKind::DepthList &&
                                   field.member == FieldMember(DepthSetting(row.panel));
                shown += (row.field == field.member && HasField(row.field)) || depth ||
                         (row.kind == ControlKind::Number && HasField(row.extra) &&
                          row.extra == field.member);
            }
            QCOMPARE(shown, unshown.count(field.name) ? 0 : 1);
        }
    }

    // Columns: the stored text, the text written back, and the display name. Each two-character
    // pair is read up to its first non-hex character. "1G2H3I" gives pairs 1, 2 and 3, written as
    // 010203. "G0FF0F" gives 00, FF and 0F. A text shorter than six characters reads as 000000,
    // Black.
    void coloursReadAndWrite_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("name");
        QTest::newRow("named") << "ff8000"
                               << "FF8000"
                               << "Orange";
        QTest::newRow("unnamed") << "12ab3f"
                                 << "12AB3F"
                                 << "Color #12AB3F";
        QTest::newRow("too short") << "12345"
                                   << "000000"
                                   << "Black";
        QTest::newRow("pair stops at a non-digit") << "1G2H3I"
                                                   << "010203"
                                                   << "Color #010203";
        QTest::newRow("pair starting with a non-digit") << "G0FF0F"
                                                        << "00FF0F"
                                                        << "Color #00FF0F";
    }
    // Round trip: parse the text to a value, then format it (always upper case here) and name it.
    // A listed colour such as FF8000 gets its name; any other gets "Color #" plus its hex digits.
    void coloursReadAndWrite() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QFETCH(QString, name);
        const uint32_t value = ColourValueFromText(text.toStdString());
        QCOMPARE(QString::fromStdString(ColourTextFromValue(value)), written);
        QCOMPARE(QString::fromStdString(ColourDisplayName(value)), name);
    }

    // OpenPreferencesDialog runs the dialog modally and blocks, so the page checks run from
    // AnswerNextModal inside that loop. `checked` stays false if the callback never ran.
    void opensOnTheStartPage() {
        bool checked = false;
        AnswerNextModal(nullptr, [&checked](QWidget* modal) {
            auto* pages = modal->findChild<QStackedWidget*>();
            auto* selector = modal->findChild<QTreeWidget*>("PageSelector");
            auto* header = modal->findChild<QLabel*>("PageHeader");
            checked = pages->currentWidget()->objectName() == "Output" &&
                      selector->currentItem()->text(0) == "Output" && header->text() == "Output";
            // Rejecting ends the modal loop, so OpenPreferencesDialog returns an outcome that
            // applied nothing: outputFormat -1 and no config file written.
            static_cast<QDialog*>(modal)->reject();
        });
        const PreferencesOutcome outcome =
            OpenPreferencesDialog(nullptr, PrefPage::Output, settings_, services_);
        QVERIFY(checked);
        QVERIFY(!outcome.applied);
        QVERIFY(!outcome.settingsChanged);
        QCOMPARE(outcome.outputFormat, -1);
        QVERIFY(!QFile::exists(folder_.filePath("config.ini")));
    }

    // The page header's band is drawn in the palette's colours: it reads on light and dark.
    void headerFollowsThePalette() {
        // The original palette is restored at the end, so later tests and the light pass see the
        // application's own colours.
        const QPalette before = QApplication::palette();
        // The light pass uses the palette unchanged. The dark pass overrides the four roles for
        // window, window text, base and text.
        for (bool dark : {false, true}) {
            QPalette palette = before;
            if (dark) {
                palette.setColor(QPalette::Window, QColor(45, 45, 45));
                palette.setColor(QPalette::WindowText, Qt::white);
                palette.setColor(QPalette::Base, QColor(30, 30, 30));
                palette.setColor(QPalette::Text, QColor(230, 230, 230));
            }
            QApplication::setPalette(palette);
            auto w = Open();
            // The band is the header label's parent. Its background must be dark exactly in the
            // dark pass, and it must differ from the header text by more than 128 in lightness.
            // For example, a background at 45 needs text above 173.
            const QWidget* band = w->header->parentWidget();
            const QColor back = band->palette().color(band->backgroundRole());
            const QColor text = w->header->palette().color(w->header->foregroundRole());
            QCOMPARE(back.lightness() < 128, dark);
            QVERIFY(std::abs(back.lightness() - text.lightness()) > 128);
        }
        QApplication::setPalette(before);
    }

    // A row's list of the existing-outputs choice writes its position back.
    void existingOutputsChoice() {
        // The defaults select position 0 of the three choices. Choosing position 2 and confirming
        // stores 2 as an int8_t.
        auto w = Open(PrefPage::Advanced);
        RowWidgets& row = Row(*w, "Advanced//Existing Outputs");
        QCOMPARE(row.list->count(), 3);
        QCOMPARE(row.list->currentIndex(), 0);
        row.list->setCurrentIndex(2);
        AcceptPreferences(*w);
        QCOMPARE(settings_.ExistingOutputs, int8_t{2});
    }

    void fillShowsStoredValues() {
        // Values chosen to hit conversions on fill. Brightness -30 shows on the slider as 70, an
        // offset of 100. Gamma 2.2 shows as 220 on the slider and "2.20" in the spin box. The
        // five-character colour "12345" reads as 000000.
        settings_.ImageBrightness = -30;
        settings_.ImageGamma = 2.2f;
        settings_.ImageRotationBackColor = "12345";
        settings_.WatermarkFontColor = "123456";
        settings_.WatermarkFont = "verdana";
        settings_.WatermarkFonts = "";
        settings_.RawLoadAs = 3;
        auto w = Open();
        QCOMPARE(Row(*w, "Adjustment//Image Brightness").slider->value(), 70);
        QCOMPARE(Row(*w, "Adjustment//Image Brightness").spin->value(), -30);
        QCOMPARE(Row(*w, "Adjustment//Image Gamma").slider->value(), 220);
        QCOMPARE(Row(*w, "Adjustment//Image Gamma").spin->text(), QString("2.20"));
        QCOMPARE(Row(*w, "Transform//Background Color").edit->text(), QString("000000"));
        // Not in the colour list: the first entry. An empty font list becomes the font itself.
        QCOMPARE(Row(*w, "Watermark/text/Font Color").list->currentIndex(), 0);
        // Opening alone has already rewritten settings_: the empty font list became the current
        // font name before any OK.
        QCOMPARE(settings_.WatermarkFonts, std::string("verdana"));
        QCOMPARE(Row(*w, "Watermark/text/Font").list->currentText(), QString("verdana"));
        // RGB24 disables all four raw rows.
        for (const char* id : {"Input/raw/Header Size", "Input/raw/Image Width",
                               "Input/raw/Image Height", "Input/raw/Tone Mapping"}) {
            QVERIFY2(!Row(*w, id).field->isEnabled(), id);
            QVERIFY2(!Row(*w, id).label->isEnabled(), id);
        }
        // The input list offers PIC alone, which has no panel.
        QCOMPARE(Row(*w, "Input//Input Format").list->count(), 1);
        QCOMPARE(Row(*w, "Input//Input Format").list->currentText(), QString("PIC"));
        // PIC has no panel, so no Input panel host may be showing its panel widget.
        for (const PanelWidgets& panel : w->panels) {
            if (panel.panel->page == PrefPage::Input) {
                QVERIFY(panel.host->currentWidget() != panel.widget);
            }
        }
        // Only Fixed is offered as a size, so the Scale rows stay hidden at any stored size.
        QVERIFY(!Row(*w, "Watermark/text/Scale").field->isVisibleTo(w->dialog));
    }

    // Columns: controller row, new state (a check box's 0 or 1, or a list position), governed row,
    // and its expected enabled and visible flags. Every row expects the governed row to stay
    // visible.
    void rulesFollowTheirControllers_data() {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("governed");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("visible");
        QTest::newRow("rotation off")
            << "Transform//Image Rotation" << 0 << "Transform//Rotation Angle" << false << true;
        QTest::newRow("rotation on")
            << "Transform//Image Rotation" << 1 << "Transform//Background Color" << true << true;
        QTest::newRow("resize off")
            << "Transform//Image Resize" << 0 << "Transform//Resize Algorithm" << false << true;
        QTest::newRow("resize off, flips usable")
            << "Transform//Image Resize" << 0 << "Transform//Image Flip Vertical" << true << true;
        QTest::newRow("threshold on")
            << "Adjustment//Image Threshold" << 1 << "Adjustment//Threshold Level" << true << true;
        QTest::newRow("dither off")
            << "Adjustment//Image Dither" << 0 << "Adjustment//Dither Algorithm" << false << true;
        QTest::newRow("raw 8-bit sizes")
            << "Input/raw/Load As" << 1 << "Input/raw/Image Width" << true << true;
        QTest::newRow("raw 8-bit tone")
            << "Input/raw/Load As" << 1 << "Input/raw/Tone Mapping" << false << true;
        QTest::newRow("raw 48-bit tone")
            << "Input/raw/Load As" << 5 << "Input/raw/Tone Mapping" << true << true;
        QTest::newRow("raw 48-bit sizes")
            << "Input/raw/Load As" << 4 << "Input/raw/Header Size" << false << true;
        QTest::newRow("custom time")
            << "Advanced//File Timestamp" << 2 << "Advanced//Custom Timestamp" << true << true;
        QTest::newRow("original time")
            << "Advanced//File Timestamp" << 1 << "Advanced//Custom Timestamp" << false << true;
    }
    void rulesFollowTheirControllers() {
        QFETCH(QString, controller);
        QFETCH(int, state);
        QFETCH(QString, governed);
        QFETCH(bool, enabled);
        QFETCH(bool, visible);
        // Starting the check-box controllers in the other state makes setChecked below a real
        // change, so the rule runs in response to the control and not only when the dialog is
        // filled.
        settings_.DoImageRotation = 1 - state;  // start from the other state
        settings_.DoImageResize = 1 - state;
        settings_.DoImageThreshold = 1 - state;
        settings_.DoImageDither = 1 - state;
        auto w = Open(PrefPage::Advanced);
        // Check-box rows are driven by their box; Load As and File Timestamp by their list
        // position.
        RowWidgets& c = Row(*w, controller.toUtf8());
        if (c.check != nullptr) {
            c.check->setChecked(state == 1);
        } else {
            c.list->setCurrentIndex(state);
        }
        RowWidgets& g = Row(*w, governed.toUtf8());
        // Both field and label follow the rule. isHidden reads the widget's own flag, since rows
        // on pages other than the open Advanced page are not visible at all.
        QCOMPARE(g.field->isEnabled(), enabled);
        QCOMPARE(g.label->isEnabled(), enabled);
        QCOMPARE(!g.field->isHidden(), visible);
    }

    // Positions index the controller's list. Panel object names take the form page/panel, and 15
    // is also the outputFormat reported for png in okWithoutChangesKeepsTheFile.
    void panelsFollowTheirLists_data() {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("shownPanel");  // "" for none
        QTest::newRow("png") << "Output//Output Format" << 15 << "Output/png";
        QTest::newRow("xpm") << "Output//Output Format" << 22 << "Output/xpm";
        QTest::newRow("no frame") << "Frame//Frame Type" << 0 << "";
        QTest::newRow("solid frame") << "Frame//Frame Type" << 1 << "Frame/solid";
        QTest::newRow("no watermark") << "Watermark//Watermark Type" << 0 << "";
        QTest::newRow("text watermark") << "Watermark//Watermark Type" << 1 << "Watermark/text";
        QTest::newRow("image watermark") << "Watermark//Watermark Type" << 2 << "Watermark/image";
    }
    void panelsFollowTheirLists() {
        QFETCH(QString, controller);
        QFETCH(int, position);
        QFETCH(QString, shownPanel);
        // The stored frame and watermark choices equal their list positions (tabFollowsTheRows
        // stores 2 to get the image watermark). Storing 1 makes position 0 a real change.
        settings_.WatermarkDoWatermark = 1;
        settings_.FrameDoFrame = 1;
        auto w = Open();
        RowWidgets& c = Row(*w, controller.toUtf8());
        c.list->setCurrentIndex(position);
        for (const PanelWidgets& panel : w->panels) {
            // Only panels on the controller's page are checked. Exactly the panel whose object
            // name equals shownPanel may be current; with "" every panel on that page must be
            // hidden.
            if (FindRow(controller.toStdString())->page != panel.panel->page) {
                continue;
            }
            const bool shown = panel.host->currentWidget() == panel.widget;
            QCOMPARE(shown, panel.widget->objectName() == shownPanel);
        }
    }

    // Typing into a spin box clamps to its range and moves the slider with it.
    void spinBoxesClamp_data() {
        // Columns: row id, typed text, and the clamped value expected in the spin box and on the
        // slider. Brightness -150 clamps to -100, which puts the slider, offset by 100, at 0.
        // Contrast 42 puts it at 142. Opacity 0 rises to its minimum of 1, folders 99 fall to 50,
        // and quality 150 falls to 100.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("slider");
        QTest::newRow("jpg quality 150") << "Output/jpg/Image Quality"
                                         << "150" << 100 << 100;
        QTest::newRow("rotation -5") << "Transform//Rotation Angle"
                                     << "-5" << 0 << 0;
        QTest::newRow("brightness -150") << "Adjustment//Image Brightness"
                                         << "-150" << -100 << 0;
        QTest::newRow("contrast 42") << "Adjustment//Image Contrast"
                                     << "42" << 42 << 142;
        QTest::newRow("opacity 0") << "Frame/solid/Opacity"
                                   << "0" << 1 << 1;
        QTest::newRow("folders 99") << "Advanced//Out Folders Number"
                                    << "99" << 50 << 50;
    }
    void spinBoxesClamp() {
        QFETCH(QString, id);
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(int, slider);
        // Rotation is turned on so the Rotation Angle row is enabled; the rule for rotation off
        // disables it, and a disabled spin box ignores keys.
        settings_.DoImageRotation = 1;
        auto w = Open();
        RowWidgets& row = Row(*w, id.toUtf8());
        // Selecting first makes the typed text replace the current value instead of being inserted
        // into it.
        row.spin->selectAll();
        QTest::keyClicks(row.spin, typed);
        QCOMPARE(row.spin->value(), value);
        // The shown text must already read as the clamped number, not as what was typed.
        QCOMPARE(row.spin->text(), QString::number(value));
        QCOMPARE(row.slider->value(), slider);
    }

    void gammaTextIsRewritten_data() {
        // The gamma spin box holds gamma times 100 as an integer. "2.346" rounds to 235, "0" rises
        // to the minimum 1 (0.01), "12" falls to 999 (9.99), and "0.5" becomes 50.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("gamma");
        QTest::newRow("rounded") << "2.346" << 235 << "2.35" << 2.35f;
        QTest::newRow("below the range") << "0" << 1 << "0.01" << 0.01f;
        QTest::newRow("above the range") << "12" << 999 << "9.99" << 9.99f;
        QTest::newRow("two decimals") << "0.5" << 50 << "0.50" << 0.5f;
    }
    void gammaTextIsRewritten() {
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(float, gamma);
        auto w = Open(PrefPage::Adjustment);
        RowWidgets& row = Row(*w, "Adjustment//Image Gamma");
        row.spin->selectAll();
        QTest::keyClicks(row.spin, typed);
        QCOMPARE(row.spin->value(), value);
        QCOMPARE(row.slider->value(), value);
        // keyClicks does not end editing, so editingFinished is sent by hand. Only then is the
        // text rewritten with two decimals.
        emit row.spin->editingFinished();
        QCOMPARE(row.spin->text(), text);
        AcceptPreferences(*w);
        // QCOMPARE on floats compares fuzzily, so 2.35f matches the value converted from 235.
        QCOMPARE(settings_.ImageGamma, gamma);
    }

    void slidersDriveTheirSpinBoxes() {
        auto w = Open(PrefPage::Adjustment);
        // Moving the sliders must rewrite the spin text. Brightness slider 0 reads -100 after the
        // offset; gamma slider 150 reads "1.50". OK then stores both.
        Row(*w, "Adjustment//Image Brightness").slider->setValue(0);
        QCOMPARE(Row(*w, "Adjustment//Image Brightness").spin->text(), QString("-100"));
        Row(*w, "Adjustment//Image Gamma").slider->setValue(150);
        QCOMPARE(Row(*w, "Adjustment//Image Gamma").spin->text(), QString("1.50"));
        AcceptPreferences(*w);
        QCOMPARE(settings_.ImageBrightness, -100);
        QCOMPARE(settings_.ImageGamma, 1.5f);
    }

    // Columns: brightness, contrast, gamma times 100, invert, and the expected colour correction
    // flag. The neutral set clears the flag, and each departure alone sets it, down to gamma 1.01.
    void colourCorrectionIsDerived_data() {
        QTest::addColumn<int>("brightness");
        QTest::addColumn<int>("contrast");
        QTest::addColumn<int>("gamma");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<int>("expected");
        QTest::newRow("neutral") << 0 << 0 << 100 << false << 0;
        QTest::newRow("gamma 1.01") << 0 << 0 << 101 << false << 1;
        QTest::newRow("brightness") << -1 << 0 << 100 << false << 1;
        QTest::newRow("contrast") << 0 << 5 << 100 << false << 1;
        QTest::newRow("invert") << 0 << 0 << 100 << true << 1;
    }
    void colourCorrectionIsDerived() {
        QFETCH(int, brightness);
        QFETCH(int, contrast);
        QFETCH(int, gamma);
        QFETCH(bool, invert);
        QFETCH(int, expected);
        // The flag starts opposite to what is expected, proving that OK recomputes it from the
        // adjustment rows instead of keeping the stored value.
        settings_.DoImageColorCorrection = 1 - expected;
        auto w = Open();
        Row(*w, "Adjustment//Image Brightness").spin->setValue(brightness);
        Row(*w, "Adjustment//Image Contrast").spin->setValue(contrast);
        Row(*w, "Adjustment//Image Gamma").spin->setValue(gamma);
        Row(*w, "Adjustment//Image Invert").check->setChecked(invert);
        AcceptPreferences(*w);
        QCOMPARE(int(settings_.DoImageColorCorrection), expected);
    }

    // Columns: stored depth, expected list position, and depth written on OK. 24 sits at position
    // 4 in the list given beside that row. 16 is not offered, so nothing is selected. Unlike the
    // other lists, OK then writes 0 rather than keeping 16.
    void depthListsShowAndStoreDepths_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("written");
        QTest::newRow("auto") << 0 << 0 << 0;
        QTest::newRow("offered") << 24 << 4 << 24;  // Auto, 1, 4, 8, 24, 32, 48
        QTest::newRow("not offered") << 16 << -1 << 0;
    }
    void depthListsShowAndStoreDepths() {
        QFETCH(int, stored);
        QFETCH(int, selected);
        QFETCH(int, written);
        settings_.PngBpp = stored;
        auto w = Open();
        QCOMPARE(Row(*w, "Output/png/Bits Per Pixel").list->currentIndex(), selected);
        AcceptPreferences(*w);
        QCOMPARE(settings_.PngBpp, written);
    }

    // A stored code that a list does not offer leaves the list without a selection; OK keeps
    // the stored value rather than writing a position the list does not have.
    void listsWithoutSelectionKeepTheirValue() {
        // Values the lists do not offer: size 1 leaves its list at -1, and both values must
        // survive OK unchanged.
        settings_.WatermarkTextSize = 1;
        settings_.ImageResizeAlgorithm = 9;
        auto w = Open();
        QCOMPARE(Row(*w, "Watermark/text/Size").list->currentIndex(), -1);
        AcceptPreferences(*w);
        QCOMPARE(int(settings_.WatermarkTextSize), 1);
        QCOMPARE(int(settings_.ImageResizeAlgorithm), 9);
    }

    // The requester is answered through AnswerNextModal before the click, because the click blocks
    // until the requester closes. The chosen colour is appended to the list and selected.
    void colourListAppendOutlivesCancel() {
        auto w = Open(PrefPage::Watermark);
        RowWidgets& row = Row(*w, "Watermark/text/Font Color");
        const int before = row.list->count();
        AnswerNextModal(w->dialog, [](QWidget* modal) {
            auto* requester = qobject_cast<QColorDialog*>(modal);
            QVERIFY(requester != nullptr);
            requester->setCurrentColor(QColor(0x12, 0xAB, 0x3F));
            requester->accept();
        });
        row.button->click();
        QCOMPARE(row.list->count(), before + 1);
        QCOMPARE(row.list->currentText(), QString("Color #12AB3F"));
        // A colour already listed is selected, not added again.
        ApplyChosenListColour(*w, row, 0xFF8000);
        QCOMPARE(row.list->count(), before + 1);
        QCOMPARE(row.list->currentText(), QString("Orange"));
        // Cancel closes the dialog. The appended colour is already in settings_'s colour list,
        // while the chosen colour keeps its stored FFFFFF.
        w->cancelButton->click();
        QVERIFY(!w->dialog->isVisible());
        QCOMPARE(settings_.WatermarkFontColors,
                 std::string("000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF,"
                             "12AB3F"));
        QCOMPARE(settings_.WatermarkFontColor, std::string("FFFFFF"));
    }

    // A plain colour row shows the requester's colour as upper-case hex in its field, and OK
    // stores that text.
    void colourRowTakesTheChosenColour() {
        auto w = Open(PrefPage::Frame);
        RowWidgets& row = Row(*w, "Frame/solid/Top Color");
        AnswerNextModal(w->dialog, [](QWidget* modal) {
            auto* requester = qobject_cast<QColorDialog*>(modal);
            requester->setCurrentColor(QColor(0x80, 0x40, 0x00));
            requester->accept();
        });
        row.button->click();
        QCOMPARE(row.edit->text(), QString("804000"));
        AcceptPreferences(*w);
        QCOMPARE(settings_.FrameSolidTopColor, std::string("804000"));
    }

    // The font list is stored comma-separated, so the name's comma is dropped: "Foo, Bar" becomes
    // "Foo Bar". The new name is appended to settings_ at once. With both flags set the style list
    // goes to position 3; with neither, to 0.
    void chosenFontLosesItsCommas() {
        auto w = Open(PrefPage::Watermark);
        RowWidgets& font = Row(*w, "Watermark/text/Font");
        ApplyChosenFont(*w, font, "Foo, Bar", 20, true, true);
        QCOMPARE(font.list->currentText(), QString("Foo Bar"));
        QCOMPARE(Row(*w, "Watermark/text/Font Size").edit->text(), QString("20"));
        QCOMPARE(Row(*w, "Watermark/text/Font Style").list->currentIndex(), 3);
        QCOMPARE(settings_.WatermarkFonts, std::string("Arial,Tahoma,Verdana,Foo Bar"));
        // A listed name is selected, not appended again.
        ApplyChosenFont(*w, font, "Tahoma", 9, false, false);
        QCOMPARE(font.list->currentText(), QString("Tahoma"));
        QCOMPARE(settings_.WatermarkFonts, std::string("Arial,Tahoma,Verdana,Foo Bar"));
        // Switching back to "Foo Bar" by hand before OK still stores size 9 and style 0, the
        // values the last call left in the rows.
        font.list->setCurrentIndex(3);
        AcceptPreferences(*w);
        QCOMPARE(settings_.WatermarkFont, std::string("Foo Bar"));
        QCOMPARE(settings_.WatermarkFontSize, 9);
        QCOMPARE(int(settings_.WatermarkFontStyle), 0);
    }

    void fontRequesterFillsTheFontRows() {
        auto w = Open(PrefPage::Watermark);
        RowWidgets& font = Row(*w, "Watermark/text/Font");
        // Starts true so the check fails if the callback never ran. Inside, it becomes true only
        // if one of the requester's check boxes is visible.
        bool effectsShown = true;
        AnswerNextModal(w->dialog, [&effectsShown](QWidget* modal) {
            auto* requester = qobject_cast<QFontDialog*>(modal);
            QVERIFY(requester != nullptr);
            effectsShown = false;
            for (QCheckBox* effect : requester->findChildren<QCheckBox*>()) {
                effectsShown = effectsShown || effect->isVisible();
            }
            // A bold 20-point choice must land as size 20 and style position 1, with the family
            // appended to the stored font list.
            QFont chosen("DejaVu Sans", 20);
            chosen.setBold(true);
            requester->setCurrentFont(chosen);
            requester->accept();
        });
        font.button->click();
        QVERIFY(!effectsShown);
        QCOMPARE(font.list->currentText(), QString("DejaVu Sans"));
        QCOMPARE(Row(*w, "Watermark/text/Font Size").edit->text(), QString("20"));
        QCOMPARE(Row(*w, "Watermark/text/Font Style").list->currentIndex(), 1);
        QCOMPARE(settings_.WatermarkFonts, std::string("Arial,Tahoma,Verdana,DejaVu Sans"));
    }

    // Three free-text rows. On OK each is trimmed, and each inner run of spaces, tabs or line
    // breaks becomes one space.
    void textFieldsAreCleaned_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("text") << "Watermark/text/Text";
        QTest::newRow("image") << "Watermark/image/Image";
        QTest::newRow("mask") << "Advanced//Filename Mask";
    }
    void textFieldsAreCleaned() {
        QFETCH(QString, id);
        auto w = Open();
        RowWidgets& row = Row(*w, id.toUtf8());
        row.edit->setText("  %name% \tby\r\n me  ");
        AcceptPreferences(*w);
        // Finds the setting field this row edits, then reads it through the member pointer held in
        // the field's variant. std::get requires that member to be a std::string one.
        const SettingField* field = nullptr;
        for (const SettingField& candidate : SettingFields()) {
            if (candidate.member == row.row->field) {
                field = &candidate;
            }
        }
        QCOMPARE(settings_.*std::get<std::string ConverterSettings::*>(field->member),
                 std::string("%name% by me"));
    }

    void defaultsAskFirst() {
        settings_.JpgQuality = 80;
        auto w = Open(PrefPage::Output);
        // Changes the spin box to 50 so the No answer can be shown to keep this unconfirmed
        // change.
        Row(*w, "Output/jpg/Image Quality").spin->setValue(50);
        AnswerNextModal(w->dialog, [](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QCOMPARE(box->windowTitle(), QString("Reset to Defaults"));
            box->button(QMessageBox::No)->click();
        });
        // Answering No leaves the dialog open, the spin box at 50, settings_ untouched and no file
        // written.
        w->defaultsButton->click();
        QVERIFY(w->dialog->isVisible());
        QCOMPARE(Row(*w, "Output/jpg/Image Quality").spin->value(), 50);
        QCOMPARE(settings_.JpgQuality, 80);
        QVERIFY(!QFile::exists(folder_.filePath("config.ini")));

        AnswerNextModal(w->dialog, [](QWidget* modal) {
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
        });
        // Answering Yes resets settings_, closes the dialog as applied and saves a config in which
        // JpgQuality is back at its default of 95.
        w->defaultsButton->click();
        QVERIFY(!w->dialog->isVisible());
        QVERIFY(w->outcome.applied);
        QCOMPARE(settings_.JpgQuality, 95);
        ConverterSettings saved;
        QVERIFY(LoadConfiguration(saved, services_.configPath));
        QCOMPARE(saved.JpgQuality, 95);
    }

    void rebuildNamesWhatChanged_data() {
        // Columns: chosen theme, chosen size position, and expected pendingRebuild. The stored
        // defaults are handdrawn and 2, so the "nothing" row gives 0. A size change alone gives 2;
        // a theme change gives 1, even when the size changes too.
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("rebuild");
        QTest::newRow("nothing") << "handdrawn" << 2 << 0;
        QTest::newRow("icon size") << "handdrawn" << 4 << 2;
        QTest::newRow("theme") << "Flat" << 2 << 1;
        QTest::newRow("both") << "Flat" << 0 << 1;
    }
    void rebuildNamesWhatChanged() {
        QFETCH(QString, theme);
        QFETCH(int, size);
        QFETCH(int, rebuild);
        auto w = Open(PrefPage::Interface);
        RowWidgets& themes = Row(*w, "Interface//UI Theme");
        // Sorted by identifier without regard to case; a theme without a name is left out.
        QCOMPARE(themes.list->count(), 2);
        QCOMPARE(themes.list->itemText(0), QString("Flat"));
        // After case-insensitive sorting, "Flat" comes before "handdrawn", so Flat is position 0
        // and handdrawn position 1.
        themes.list->setCurrentIndex(theme == "Flat" ? 0 : 1);
        Row(*w, "Interface//UI Size").list->setCurrentIndex(size);
        AcceptPreferences(*w);
        QCOMPARE(w->outcome.pendingRebuild, rebuild);
        QCOMPARE(QString::fromStdString(settings_.UiTheme), theme);
        QCOMPARE(settings_.UiSize, size);
    }

    // Defaults compare the theme and size the main window shows (the stored ones) with the
    // defaults, whatever the dialog's lists show at that moment.
    void defaultsRebuildWhatTheWindowShows_data() {
        // Columns: stored theme and size, and the rebuild expected after Defaults. The defaults
        // are handdrawn and 2, so the stored values alone decide the result.
        QTest::addColumn<QString>("storedTheme");
        QTest::addColumn<int>("storedSize");
        QTest::addColumn<int>("rebuild");
        QTest::newRow("already defaults") << "handdrawn" << 2 << 0;
        QTest::newRow("other size") << "handdrawn" << 4 << 2;
        QTest::newRow("other theme") << "Flat" << 2 << 1;
    }
    void defaultsRebuildWhatTheWindowShows() {
        QFETCH(QString, storedTheme);
        QFETCH(int, storedSize);
        QFETCH(int, rebuild);
        settings_.UiTheme = storedTheme.toStdString();
        settings_.UiSize = storedSize;
        auto w = Open(PrefPage::Interface);
        // Lists moved to the defaults but not confirmed change nothing.
        Row(*w, "Interface//UI Theme").list->setCurrentIndex(1);
        Row(*w, "Interface//UI Size").list->setCurrentIndex(2);
        AnswerNextModal(w->dialog, [](QWidget* modal) {
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click();
        });
        w->defaultsButton->click();
        QCOMPARE(w->outcome.pendingRebuild, rebuild);
        QCOMPARE(settings_.UiTheme, std::string("handdrawn"));
    }

    // With no theme pack installed there is nothing to choose, and the stored theme stays.
    void noThemesKeepTheStoredTheme() {
        // With no themes the list offers only "None". OK must keep the stored handdrawn theme and
        // report no rebuild.
        services_.themes.clear();
        auto w = Open(PrefPage::Interface);
        QCOMPARE(Row(*w, "Interface//UI Theme").list->count(), 1);
        QCOMPARE(Row(*w, "Interface//UI Theme").list->currentText(), QString("None"));
        AcceptPreferences(*w);
        QCOMPARE(settings_.UiTheme, std::string("handdrawn"));
        QCOMPARE(w->outcome.pendingRebuild, 0);
    }

    // Opening and confirming without a change writes the file it read, byte for byte.
    void okWithoutChangesKeepsTheFile() {
        // Non-default values covering the conversions: a float gamma, a negative offset, an
        // appended colour, a tab-separated folder list and a non-default output format.
        settings_.OutputFormatExt = "png";
        settings_.JpgQuality = 80;
        settings_.PngBpp = 24;
        settings_.ImageBrightness = -30;
        settings_.ImageGamma = 2.2f;
        settings_.DoImageColorCorrection = 1;
        settings_.ImageRotationBackColor = "FF8000";
        settings_.WatermarkFontColors += ",12AB3F";
        settings_.WatermarkFontColor = "12AB3F";
        settings_.WatermarkFont = "Tahoma";
        settings_.WatermarkTextXOffset = -10;
        settings_.FileTimestamp = 2;
        settings_.RecentOutFolders = "/tmp/a\t/tmp/b";
        settings_.UiSize = 3;
        QVERIFY(SaveConfiguration(settings_, services_.configPath));
        const std::string before = ReadAll(services_.configPath);
        ConverterSettings loaded;
        QVERIFY(LoadConfiguration(loaded, services_.configPath));
        // settings_ is replaced by what the file loads back, so the dialog starts from exactly the
        // file's values, including any float rounding.
        settings_ = loaded;
        auto w = Open();
        w->okButton->click();
        QVERIFY(w->outcome.applied);
        QCOMPARE(w->outcome.pendingRebuild, 0);
        // Output format 15 matches the png position used in panelsFollowTheirLists.
        QCOMPARE(w->outcome.outputFormat, 15);
        QCOMPARE(ReadAll(services_.configPath), before);
    }

    void escapeCancels() {
        auto w = Open(PrefPage::Output);
        // Waiting for activation lets the key reach the dialog. Escape rejects it, the unconfirmed
        // 50 is dropped, and JpgQuality keeps its default of 95.
        QVERIFY(QTest::qWaitForWindowActive(w->dialog));
        Row(*w, "Output/jpg/Image Quality").spin->setValue(50);
        QTest::keyClick(w->dialog, Qt::Key_Escape);
        QVERIFY(!w->dialog->isVisible());
        QCOMPARE(w->dialog->result(), int(QDialog::Rejected));
        QCOMPARE(settings_.JpgQuality, 95);
        QVERIFY(!QFile::exists(folder_.filePath("config.ini")));
    }

    // Return confirms from any control that is not a button: lists, fields, spin boxes.
    void returnConfirms_data() {
        // Ids are object names. "#spin" names the spin box of a slider pair, and "PageSelector" is
        // the page tree.
        QTest::addColumn<QString>("id");
        QTest::newRow("spin box") << "Output/jpg/Image Quality#spin";
        QTest::newRow("list") << "Output/jpg/Save As";
        QTest::newRow("selector") << "PageSelector";
    }
    void returnConfirms() {
        QFETCH(QString, id);
        auto w = Open(PrefPage::Output);
        QVERIFY(QTest::qWaitForWindowActive(w->dialog));
        Row(*w, "Output/jpg/Image Quality").spin->setValue(50);
        QWidget* target = w->dialog->findChild<QWidget*>(id);
        QVERIFY(target != nullptr);
        target->setFocus();
        // Return from a spin box, list or the tree accepts the dialog, which stores 50.
        QTest::keyClick(target, Qt::Key_Return);
        QVERIFY(!w->dialog->isVisible());
        QCOMPARE(w->dialog->result(), int(QDialog::Accepted));
        QCOMPARE(settings_.JpgQuality, 50);
    }

    // Tab walks the rows of the page in order, then the buttons, and back to the selector;
    // a row that Tab reaches inside a scrolling panel is scrolled into view.
    void tabFollowsTheRows_data() {
        // Columns: page, and the object names Tab must reach in order. Suffixes such as "#spin",
        // "#browse" and "#unit" name a row's extra controls. The buttons and the selector are
        // appended in the test.
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("output") << int(PrefPage::Output)
                                << QStringList{"Output//Output Format",
                                               "Output/jpg/Bits Per Pixel",
                                               "Output/jpg/Image Quality",
                                               "Output/jpg/Image Quality#spin",
                                               "Output/jpg/Chroma Subsampling",
                                               "Output/jpg/Save As"};
        QTest::newRow("image watermark") << int(PrefPage::Watermark)
                                         << QStringList{"Watermark//Watermark Type",
                                                        "Watermark/image/Image",
                                                        "Watermark/image/Image#browse",
                                                        "Watermark/image/Image Greyscale",
                                                        "Watermark/image/Opacity",
                                                        "Watermark/image/Opacity#spin",
                                                        "Watermark/image/Boundary",
                                                        "Watermark/image/Position",
                                                        "Watermark/image/X-Offset",
                                                        "Watermark/image/X-Offset#unit",
                                                        "Watermark/image/Y-Offset",
                                                        "Watermark/image/Y-Offset#unit",
                                                        "Watermark/image/Rotation Angle",
                                                        "Watermark/image/Rotation Angle#spin",
                                                        "Watermark/image/Size"};
    }
    void tabFollowsTheRows() {
        QFETCH(int, page);
        QFETCH(QStringList, expected);
        // The jpg format and watermark type 2 pick which panels are current, so the image
        // watermark rows appear in the walk.
        settings_.OutputFormatExt = "jpg";
        settings_.WatermarkDoWatermark = 2;
        auto w = Open(PrefPage(page));
        QVERIFY(QTest::qWaitForWindowActive(w->dialog));
        // Starting on the selector makes the first Tab land on the page's first row, and the walk
        // ends back on the selector.
        w->selector->setFocus();
        expected << "Defaults"
                 << "OK"
                 << "Cancel"
                 << "PageSelector";
        QStringList walked;
        for (int i = 0; i < expected.size(); ++i) {
            // Tab is sent to whatever has focus at each step, so the sequence follows the dialog's
            // real tab chain.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            // A spin box's focus sits on its own line edit.
            while (focus != nullptr && focus->objectName().isEmpty()) {
                focus = focus->parentWidget();
            }
            walked << (focus != nullptr ? focus->objectName() : QString());
            // When the page has a visible scroll area containing the focused widget, that widget's
            // whole rectangle must lie inside the viewport, meaning it has been scrolled into
            // view.
            if (auto* area = qobject_cast<QScrollArea*>(
                    w->pages->currentWidget()->findChild<QScrollArea*>())) {
                if (area->isVisible() && area->isAncestorOf(focus)) {
                    const QRect shown = area->viewport()->rect();
                    const QPoint at = focus->mapTo(area->viewport(), QPoint(0, 0));
                    QVERIFY2(shown.contains(QRect(at, focus->size())), qPrintable(walked.last()));
                }
            }
        }
        QCOMPARE(walked, expected);
    }

    // With a large font the window grows instead of clipping labels and buttons.
    void largeFontsDoNotClip() {
        // The normal font is restored at the end for later tests. With 16-point text the dialog
        // must grow wider than 600.
        const QFont normal = QApplication::font();
        QFont large = normal;
        large.setPointSize(16);
        QApplication::setFont(large);
        auto w = Open();
        QVERIFY(w->dialog->width() > 600);
        for (int page = 0; page < kPrefPageCount; ++page) {
            // Selects each page in turn. processEvents lets the layout settle before sizes are
            // read.
            w->selector->setCurrentItem(w->selector->topLevelItem(page));
            QApplication::processEvents();
            for (const RowWidgets& row : w->rows) {
                // Only labels that are shown and not fully scrolled or covered away are checked;
                // each must be at least its size hint wide.
                if (row.label->isVisibleTo(w->dialog) &&
                    row.label->visibleRegion().isEmpty() == false) {
                    QVERIFY2(row.label->width() >= row.label->sizeHint().width(),
                             qPrintable(row.label->text()));
                }
            }
        }
        for (QPushButton* button : {w->defaultsButton, w->okButton, w->cancelButton}) {
            QVERIFY(button->width() >= button->sizeHint().width());
        }
        QApplication::setFont(normal);
    }
};

}  // namespace tessaro

// QTEST_MAIN supplies main(), which creates the application and runs every test slot. The moc
// include is needed because this Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(tessaro::PrefsTest)
#include "prefs_test.moc"
