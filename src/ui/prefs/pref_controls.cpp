/*
 * Builds, fills and stores the controls of the preference rows. Each ControlKind has a build
 * function that creates its widgets in the row's box and records them in the RowWidgets, a fill
 * function that loads them from ConverterSettings, and a store function that writes them back;
 * kKindOps holds the three per kind and OpsOf picks them by the row's kind. Settings fields are
 * reached through the row's member pointers and handled by their variant alternative. Browse
 * buttons open Qt's requesters, and the Apply functions put a chosen font or colour into the row
 * and, for lists, into the list setting named by the row's extra field.
 */
#include "ui/prefs/pref_controls.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/codes.h"
#include "app/formats.h"
#include "app/text.h"
#include "persist/ini.h"
#include "persist/language.h"
#include "ui/prefs/colours.h"
#include "ui/prefs/pair_spin_box.h"

namespace tessaro {
namespace {

// Sizes of the controls of a row, as the wider ones of Linux fonts still fit them.
constexpr int kBrowsedWidth = 214;  // a list or field followed by a browse button
// Minimum widths in pixels; the browse button is kBrowseSize high and 4 pixels wider than that.
constexpr int kNumberWidth = 160;
constexpr int kUnitWidth = 70;
constexpr int kSliderWidth = 170;
constexpr int kSpinWidth = 70;
constexpr int kBrowseSize = 22;
// The most themes FillThemes keeps after sorting.
constexpr int kMaxThemes = 128;

// Texts of the "Dialog" group of the language table.
QString DialogText(std::string_view key) { return UiText("Dialog", key); }

// ---- settings fields through member pointers ----

int64_t GetInteger(const ConverterSettings& s, const FieldMember& m) {
    // Only the 8- and 32-bit integer alternatives are read; a field of any other alternative reads
    // as 0.
    if (auto p8 = std::get_if<int8_t ConverterSettings::*>(&m)) {
        return s.**p8;
    }
    if (auto p32 = std::get_if<int32_t ConverterSettings::*>(&m)) {
        return s.**p32;
    }
    return 0;
}

void SetInteger(ConverterSettings& s, const FieldMember& m, int64_t value) {
    if (auto p8 = std::get_if<int8_t ConverterSettings::*>(&m)) {
        // Values are clamped to the field's width: 300 written to an 8-bit field becomes 127.
        // Fields of other alternatives are left unchanged.
        s.** p8 = static_cast<int8_t>(std::clamp<int64_t>(value, INT8_MIN, INT8_MAX));
    } else if (auto p32 = std::get_if<int32_t ConverterSettings::*>(&m)) {
        s.** p32 = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    }
}

std::string& TextField(ConverterSettings& s, const FieldMember& m) {
    // std::get throws std::bad_variant_access when the member is not a text field, so callers must
    // know the row's field holds text.
    return s.*std::get<std::string ConverterSettings::*>(m);
}

float& FloatField(ConverterSettings& s, const FieldMember& m) {
    return s.*std::get<float ConverterSettings::*>(m);
}

bool IsTextField(const FieldMember& m) {
    return std::holds_alternative<std::string ConverterSettings::*>(m) && HasField(m);
}

// A field's text read as a decimal integer: optional sign, then digits; 0 otherwise.
int64_t ReadNumber(const QString& text) { return ParseIniInteger(text.trimmed().toStdString()); }

// Leading and trailing spaces trimmed, every tab, carriage return and line feed removed.
std::string CleanText(const QString& text) {
    std::string out = text.toStdString();
    // Tabs, carriage returns and line feeds go wherever they stand, then spaces only at the ends:
    // " a\tb " becomes "ab".
    std::erase_if(out, [](char c) { return c == '\t' || c == '\r' || c == '\n'; });
    return std::string(TrimChars(out, " "));
}

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// ---- pictures ----

QColor ToQColor(uint32_t value) {
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}
uint32_t FromQColor(const QColor& colour) {
    return static_cast<uint32_t>(colour.red()) << 16 | static_cast<uint32_t>(colour.green()) << 8 |
           static_cast<uint32_t>(colour.blue());
}

QIcon Swatch(uint32_t value, QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(ToQColor(value));
    QPainter painter(&pixmap);
    painter.setPen(QColor(96, 96, 96));
    // The border is drawn to size - 1 so its right and bottom edges fall inside the pixmap.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return QIcon(pixmap);
}

QIcon FormatIcon(const PreferencesWindow& window) {
    // The formatIcon service wins when it is set and gives a non-null icon; otherwise the style's
    // generic file icon is used.
    if (window.services.formatIcon) {
        QIcon icon = window.services.formatIcon();
        if (!icon.isNull()) {
            return icon;
        }
    }
    return window.dialog->style()->standardIcon(QStyle::SP_FileIcon);
}

// ---- one sync helper per control kind: build, fill, store ----

QComboBox* AddList(RowBuild& b, int width) {
    auto* list = new QComboBox(b.row.field);
    list->setMinimumWidth(width);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The list takes the stretch of the row box, so it widens with the row.
    b.box->addWidget(list, 1);
    b.row.list = list;
    return list;
}

QPushButton* AddBrowse(RowBuild& b) {
    auto* button = new QPushButton("...", b.row.field);
    button->setFixedSize(kBrowseSize + 4, kBrowseSize);
    // Sub-controls are named by the row's id plus a suffix such as "#browse", "#unit" or "#spin".
    button->setObjectName(FromStd(RowId(*b.row.row) + "#browse"));
    b.box->addWidget(button);
    b.row.button = button;
    return button;
}

void FillItems(QComboBox* list, std::span<const char* const> keys) {
    list->clear();
    for (const char* key : keys) {
        // Keys are looked up in the "Preferences" texts; stores go by the item's position, not by
        // its shown text.
        list->addItem(PrefText(key));
    }
}

// Selects `position` when the list has it, else nothing.
void SelectPosition(QComboBox* list, int64_t position) {
    // A stored 5 in a three-item list leaves index -1, which StoreList then leaves alone.
    list->setCurrentIndex(position >= 0 && position < list->count() ? static_cast<int>(position)
                                                                    : -1);
}

void BuildList(RowBuild& b) { AddList(b, kControlWidth); }
void FillList(PreferencesWindow& w, RowWidgets& r) {
    FillItems(r.list, r.row->items);
    // The stored integer is the item's position in the row's items.
    SelectPosition(r.list, GetInteger(*w.settings, r.row->field));
}
// A list without a selection (a stored value it does not offer) keeps the stored value.
void StoreList(PreferencesWindow& w, const RowWidgets& r) {
    if (r.list->currentIndex() >= 0) {
        SetInteger(*w.settings, r.row->field, r.list->currentIndex());
    }
}

void FillFixed(PreferencesWindow&, RowWidgets& r) {
    r.list->clear();
    // A literal item is shown as it stands, without a language lookup; row 0 is selected either
    // way.
    if (r.row->literalItem != nullptr) {
        r.list->addItem(QString::fromUtf8(r.row->literalItem));
    } else {
        FillItems(r.list, r.row->items);
    }
    r.list->setCurrentIndex(0);
}
void StoreFixed(PreferencesWindow& w, const RowWidgets& r) {
    // Only a text field with a fixedText is written; a Fixed row of any other field stores
    // nothing.
    if (IsTextField(r.row->field) && r.row->fixedText != nullptr) {
        TextField(*w.settings, r.row->field) = r.row->fixedText;
    }
}

// Installed themes ordered by identifier without regard to case; only the first 128
// identifiers count, and a theme without a display name is not offered.
void FillThemes(PreferencesWindow& w, RowWidgets& r) {
    std::vector<ThemeChoice> themes = w.services.themes;
    // stable_sort keeps the catalogue order of ids that differ only in case.
    std::stable_sort(themes.begin(), themes.end(), [](const ThemeChoice& a, const ThemeChoice& b) {
        return LowerAscii(a.id) < LowerAscii(b.id);
    });
    if (themes.size() > kMaxThemes) {
        // The cut comes before nameless themes are dropped, so fewer than 128 may be offered.
        themes.resize(kMaxThemes);
    }
    r.list->clear();
    w.themeIds.clear();
    for (const ThemeChoice& theme : themes) {
        if (!theme.displayName.empty()) {
            r.list->addItem(FromStd(theme.displayName));
            // themeIds runs parallel to the list rows; SelectedTheme relies on row i naming
            // themeIds[i].
            w.themeIds.push_back(theme.id);
        }
    }
    if (w.themeIds.empty()) {
        // With no theme to offer, the "None" row stands alone and themeIds stays empty, which
        // makes SelectedTheme keep the stored theme.
        r.list->addItem(PrefText("None"));
        r.list->setCurrentIndex(0);
        return;
    }
    const std::string& current = TextField(*w.settings, r.row->field);
    const auto found = std::find(w.themeIds.begin(), w.themeIds.end(), current);
    // A stored theme that is not offered shows row 0, and storing then writes that first theme.
    r.list->setCurrentIndex(
        found == w.themeIds.end() ? 0 : static_cast<int>(found - w.themeIds.begin()));
}

void StoreTheme(PreferencesWindow& w, const RowWidgets& r) {
    TextField(*w.settings, r.row->field) = SelectedTheme(w, r);
}

std::span<const char* const> FormatEntries(const PrefRow& row) {
    // InputList rows take the input formats; OutputList rows, the other kind using this, take the
    // output extensions.
    return row.kind == ControlKind::InputList ? InputFormatList() : OutputExtensions();
}

void FillFormats(PreferencesWindow& w, RowWidgets& r) {
    r.list->clear();
    const QIcon icon = FormatIcon(w);
    const std::span<const char* const> entries = FormatEntries(*r.row);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Empty entries are skipped, and each item keeps its entry's position as data, so storing
        // writes the entry's own text rather than the upper-cased label.
        if (entries[i][0] != '\0') {
            r.list->addItem(icon, QString::fromUtf8(UpperAscii(entries[i]).c_str()),
                            static_cast<int>(i));
        }
    }
    const std::string& current = TextField(*w.settings, r.row->field);
    int selected = 0;
    for (int i = 0; i < r.list->count(); ++i) {
        // The stored text is compared with the entry as written, case and all; no match selects
        // row 0.
        if (entries[static_cast<size_t>(r.list->itemData(i).toInt())] == current) {
            selected = i;
            break;
        }
    }
    r.list->setCurrentIndex(r.list->count() > 0 ? selected : -1);
}
void StoreFormat(PreferencesWindow& w, const RowWidgets& r) {
    if (r.list->currentIndex() >= 0) {
        TextField(*w.settings, r.row->field) =
            FormatEntries(*r.row)[static_cast<size_t>(r.list->currentData().toInt())];
    }
}

void FillDepths(PreferencesWindow& w, RowWidgets& r) {
    r.list->clear();
    // Row 0, "Auto", stands for a stored depth of 0.
    r.list->addItem(PrefText("Auto"));
    const OutputFormatInfo* format = FindOutputFormat(r.row->panel);
    if (format == nullptr) {
        // A panel with no output format gets only "Auto", which as the first item added is the
        // current one.
        return;
    }
    for (int depth : format->depths) {
        r.list->addItem(QString::number(depth));
    }
    // The stored depth is read through the format's own member pointer into the settings.
    const int32_t depth = (*w.settings).*(format->depthSetting);
    // A depth the format does not offer leaves the list without a selection.
    r.list->setCurrentIndex(
        depth == 0 ? 0 : r.list->findText(QString::number(depth), Qt::MatchFixedString));
}
void StoreDepth(PreferencesWindow& w, const RowWidgets& r) {
    // Row 0 and no selection both store 0 (Auto); other rows store the depth read from their text,
    // so the row "24" stores 24.
    if (int32_t ConverterSettings::*depth = DepthSetting(r.row->panel)) {
        (*w.settings).*depth = r.list->currentIndex() < 1
                                   ? 0
                                   : static_cast<int32_t>(ReadNumber(r.list->currentText()));
    }
}

void BuildCheckbox(RowBuild& b) {
    b.row.check = new QCheckBox(b.row.field);
    b.row.check->setMinimumWidth(kControlWidth);
    b.box->addWidget(b.row.check, 1);
}
void FillCheckbox(PreferencesWindow& w, RowWidgets& r) {
    // Only a stored 1 checks the box; 2 or -1 show unchecked and are stored back as 0.
    r.check->setChecked(GetInteger(*w.settings, r.row->field) == 1);
}
void StoreCheckbox(PreferencesWindow& w, const RowWidgets& r) {
    SetInteger(*w.settings, r.row->field, r.check->checkState() == Qt::Checked ? 1 : 0);
}

void BuildNumber(RowBuild& b) {
    b.row.edit = new QLineEdit(b.row.field);
    b.row.edit->setMinimumWidth(kNumberWidth);
    // The validator takes digits only, so no sign can be typed; an empty field stores 0.
    b.row.edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]*"), b.row.edit));
    b.box->addWidget(b.row.edit, 1);
    b.row.unit = new QComboBox(b.row.field);
    b.row.unit->setMinimumWidth(kUnitWidth);
    b.row.unit->setObjectName(FromStd(RowId(*b.row.row) + "#unit"));
    b.box->addWidget(b.row.unit);
}
void FillNumber(PreferencesWindow& w, RowWidgets& r) {
    r.edit->setText(QString::number(GetInteger(*w.settings, r.row->field)));
    FillItems(r.unit, r.row->items);
    // The extra field, when present, holds the unit's position in the unit list; without it the
    // first unit is shown and nothing is stored for it.
    if (HasField(r.row->extra)) {
        SelectPosition(r.unit, GetInteger(*w.settings, r.row->extra));
    } else {
        r.unit->setCurrentIndex(0);
    }
}
void StoreNumber(PreferencesWindow& w, const RowWidgets& r) {
    SetInteger(*w.settings, r.row->field, ReadNumber(r.edit->text()));
    if (HasField(r.row->extra) && r.unit->currentIndex() >= 0) {
        SetInteger(*w.settings, r.row->extra, r.unit->currentIndex());
    }
}

void BuildText(RowBuild& b) {
    b.row.edit = new QLineEdit(b.row.field);
    b.row.edit->setMinimumWidth(kControlWidth);
    b.box->addWidget(b.row.edit, 1);
}
void FillText(PreferencesWindow& w, RowWidgets& r) {
    r.edit->setText(FromStd(TextField(*w.settings, r.row->field)));
    // Cursor position 0 shows the start of a long text rather than its end.
    r.edit->setCursorPosition(0);
}
void StoreText(PreferencesWindow& w, const RowWidgets& r) {
    // Stored text loses its tabs and line breaks and its outer spaces.
    TextField(*w.settings, r.row->field) = CleanText(r.edit->text());
}

// The picture file requester of an ImagePath row.
void BrowseImage(PreferencesWindow& w, RowWidgets& r) {
    // The three pattern groups feed both the combined filter and one named filter each; filters
    // are separated by ";;".
    const QString patterns[] = {"*.png", "*.bmp *.rle *.dib", "*.jpg *.jpeg *.jpe *.jif"};
    const QString filter = DialogText("All Supported Files") + " (" + patterns[0] + " " +
                           patterns[1] + " " + patterns[2] + ");;Portable Network Graphics (" +
                           patterns[0] + ");;Windows or OS/2 Bitmap (" + patterns[1] +
                           ");;JPEG File (" + patterns[2] + ");;" + DialogText("All Files") +
                           " (*)";
    const QString chosen = QFileDialog::getOpenFileName(
        w.dialog, DialogText("Select Watermark Image"), r.edit->text().trimmed(), filter);
    if (!chosen.isEmpty()) {
        // A cancelled requester returns empty text, which leaves the field unchanged.
        r.edit->setText(chosen);
    }
}

void BuildImagePath(RowBuild& b) {
    b.row.edit = new QLineEdit(b.row.field);
    b.row.edit->setMinimumWidth(kBrowsedWidth);
    b.box->addWidget(b.row.edit, 1);
    QPushButton* browse = AddBrowse(b);
    // The lambda keeps the addresses of the window and of this row's widget record, so both must
    // stay where they are while the button lives.
    PreferencesWindow* w = &b.window;
    RowWidgets* r = &b.row;
    QObject::connect(browse, &QPushButton::clicked, browse, [w, r] { BrowseImage(*w, *r); });
}

void BrowseFont(PreferencesWindow& w, RowWidgets& r) {
    RowWidgets* size = FindRowWidgets(w, "Watermark/text/Font Size");
    // The requester starts from the face shown in the list and the size in the Font Size row; a
    // size of 0 or no such row keeps the font's default size, and sizes above 1000 are cut to
    // 1000.
    QFont initial(r.list->currentText());
    const int64_t points = size != nullptr ? ReadNumber(size->edit->text()) : 0;
    if (points > 0) {
        initial.setPointSize(static_cast<int>(std::min<int64_t>(points, 1000)));
    }
    QFontDialog requester(initial, w.dialog);
    requester.setWindowTitle(PrefText("Font"));
    // The watermark takes its effects from its own list, so the requester offers none: the
    // underline and strikeout boxes of Qt's own requester are hidden with their group.
    for (QCheckBox* effect : requester.findChildren<QCheckBox*>()) {
        effect->parentWidget()->hide();
    }
    if (requester.exec() == QDialog::Accepted) {
        const QFont font = requester.selectedFont();
        // Weights from Bold up count as bold; the face and size go on to ApplyChosenFont
        // unchanged.
        ApplyChosenFont(w, r, font.family().toStdString(), font.pointSize(),
                        font.weight() >= QFont::Bold, font.italic());
    }
}

void BuildFontList(RowBuild& b) {
    AddList(b, kBrowsedWidth);
    QPushButton* browse = AddBrowse(b);
    PreferencesWindow* w = &b.window;
    RowWidgets* r = &b.row;
    QObject::connect(browse, &QPushButton::clicked, browse, [w, r] { BrowseFont(*w, *r); });
}
void FillFontList(PreferencesWindow& w, RowWidgets& r) {
    r.list->clear();
    // The extra field holds the comma-separated faces on offer; the row's own field holds the
    // chosen one.
    for (const std::string& name : SplitListEntries(TextField(*w.settings, r.row->extra))) {
        r.list->addItem(FromStd(name));
    }
    r.list->setCurrentIndex(r.list->count() > 0 ? 0 : -1);
    // The stored face is matched without regard to case; when it is not offered, the first face
    // stays selected and is what storing writes.
    const int found =
        r.list->findText(FromStd(TextField(*w.settings, r.row->field)), Qt::MatchFixedString);
    if (found >= 0) {
        r.list->setCurrentIndex(found);
    }
}
void StoreFontList(PreferencesWindow& w, const RowWidgets& r) {
    // The shown text is stored, empty when the list has no entries.
    TextField(*w.settings, r.row->field) = r.list->currentText().toStdString();
}

void AddColourItem(QComboBox* list, uint32_t colour) {
    // Item data is the packed colour, by which FillColourList and ApplyChosenListColour find
    // items.
    list->addItem(Swatch(colour, QSize(16, 16)), FromStd(ColourDisplayName(colour)),
                  static_cast<uint>(colour));
}

uint32_t ItemColour(const QComboBox* list, int index) {
    return static_cast<uint32_t>(list->itemData(index).toUInt());
}

void BrowseListColour(PreferencesWindow& w, RowWidgets& r) {
    const int index = r.list->currentIndex();
    // With no selection the requester starts from black.
    const QColor initial = index >= 0 ? ToQColor(ItemColour(r.list, index)) : QColor(Qt::black);
    const QColor chosen = QColorDialog::getColor(initial, w.dialog);
    if (chosen.isValid()) {
        ApplyChosenListColour(w, r, FromQColor(chosen));
    }
}

void BuildColourList(RowBuild& b) {
    AddList(b, kBrowsedWidth);
    QPushButton* browse = AddBrowse(b);
    PreferencesWindow* w = &b.window;
    RowWidgets* r = &b.row;
    QObject::connect(browse, &QPushButton::clicked, browse, [w, r] { BrowseListColour(*w, *r); });
}
void FillColourList(PreferencesWindow& w, RowWidgets& r) {
    r.list->clear();
    for (const std::string& entry : SplitListEntries(TextField(*w.settings, r.row->extra))) {
        // Each entry is read as ParseHexColor reads it, so an entry that is not six characters
        // long shows as black.
        AddColourItem(r.list, ColourValueFromText(entry));
    }
    r.list->setCurrentIndex(r.list->count() > 0 ? 0 : -1);
    // The stored colour is matched by its value, not by its text; when no entry has it, the first
    // entry stays selected.
    const int found = r.list->findData(
        static_cast<uint>(ColourValueFromText(TextField(*w.settings, r.row->field))));
    if (found >= 0) {
        r.list->setCurrentIndex(found);
    }
}
void StoreColourList(PreferencesWindow& w, const RowWidgets& r) {
    if (r.list->currentIndex() >= 0) {
        TextField(*w.settings, r.row->field) =
            ColourTextFromValue(ItemColour(r.list, r.list->currentIndex()));
    }
}

void ShowColour(RowWidgets& r, uint32_t colour) {
    // The swatch fills the 34 x 12 icon size that BuildColourRow gives the button.
    r.button->setIcon(Swatch(colour, QSize(34, 12)));
    r.edit->setText(FromStd(ColourTextFromValue(colour)));
}

void BrowseColour(PreferencesWindow& w, RowWidgets& r) {
    const QColor chosen = QColorDialog::getColor(
        ToQColor(ColourValueFromText(r.edit->text().toStdString())), w.dialog);
    if (chosen.isValid()) {
        ApplyChosenColour(w, r, FromQColor(chosen));
    }
}

void BuildColourRow(RowBuild& b) {
    b.row.button = new QPushButton(b.row.field);
    b.row.button->setFixedSize(44, 22);
    b.row.button->setIconSize(QSize(34, 12));
    b.box->addWidget(b.row.button);
    b.row.edit = new QLineEdit(b.row.field);
    // The text is read-only: only the colour requester changes it, through ApplyChosenColour.
    b.row.edit->setReadOnly(true);
    b.row.edit->setMinimumWidth(kControlWidth - 50);
    b.row.edit->setObjectName(FromStd(RowId(*b.row.row) + "#text"));
    b.box->addWidget(b.row.edit, 1);
    PreferencesWindow* w = &b.window;
    RowWidgets* r = &b.row;
    QObject::connect(b.row.button, &QPushButton::clicked, b.row.button,
                     [w, r] { BrowseColour(*w, *r); });
}
void FillColourRow(PreferencesWindow& w, RowWidgets& r) {
    ShowColour(r, ColourValueFromText(TextField(*w.settings, r.row->field)));
}
void StoreColourRow(PreferencesWindow& w, const RowWidgets& r) {
    // Going through the value writes the canonical text: upper-case digits, and black for text
    // that is not six characters long.
    TextField(*w.settings, r.row->field) =
        ColourTextFromValue(ColourValueFromText(r.edit->text().toStdString()));
}

// Slider and spin box follow each other; the slider shows value + offset.
void BuildPair(RowBuild& b) {
    const ValueRange range = RangeOf(*b.row.row);
    // GammaPair rows count in hundredths; other Pair rows in whole numbers.
    const bool hundredths = b.row.row->kind == ControlKind::GammaPair;
    b.row.slider = new QSlider(Qt::Horizontal, b.row.field);
    b.row.slider->setMinimumWidth(kSliderWidth);
    // The slider's range is the spin range shifted by sliderOffset: with an offset of 100, a spin
    // range of -100..100 becomes 0..200 on the slider.
    b.row.slider->setRange(range.min + range.sliderOffset, range.max + range.sliderOffset);
    b.row.slider->setObjectName(FromStd(RowId(*b.row.row) + "#slider"));
    b.box->addWidget(b.row.slider, 1);
    b.row.spin = new PairSpinBox(hundredths, b.row.field);
    b.row.spin->setRange(range.min, range.max);
    b.row.spin->setMinimumWidth(kSpinWidth);
    b.row.spin->setObjectName(FromStd(RowId(*b.row.row) + "#spin"));
    b.box->addWidget(b.row.spin);
    QSlider* slider = b.row.slider;
    PairSpinBox* spin = b.row.spin;
    const int offset = range.sliderOffset;
    // Setting a spin box rewrites its text even to the same value, which would undo typing
    // in progress when the slider echoes the value back.
    QObject::connect(slider, &QSlider::valueChanged, spin, [spin, offset](int value) {
        if (spin->value() != value - offset) {
            spin->setValue(value - offset);
        }
    });
    // QSlider::setValue with its current value emits nothing, so this direction needs no guard and
    // the pair does not loop.
    QObject::connect(spin, &QSpinBox::valueChanged, slider,
                     [slider, offset](int value) { slider->setValue(value + offset); });
}
void FillPair(PreferencesWindow& w, RowWidgets& r) {
    const ValueRange range = RangeOf(*r.row);
    // A stored value outside the row's range is clamped before it is shown, so storing without
    // changes writes the clamped value.
    r.spin->setValue(static_cast<int>(
        std::clamp<int64_t>(GetInteger(*w.settings, r.row->field), range.min, range.max)));
    r.slider->setValue(r.spin->value() + range.sliderOffset);
}
void StorePair(PreferencesWindow& w, const RowWidgets& r) {
    SetInteger(*w.settings, r.row->field, r.spin->value());
}

void FillGamma(PreferencesWindow& w, RowWidgets& r) {
    const ValueRange range = RangeOf(*r.row);
    // A stored gamma of 2.2 becomes 220 hundredths.
    const double hundredths = std::round(FloatField(*w.settings, r.row->field) * 100.0);
    r.spin->setValue(static_cast<int>(std::clamp<double>(hundredths, range.min, range.max)));
    r.slider->setValue(r.spin->value());
    // The text is rewritten from the value, with two decimals.
    r.spin->ShowValueText();
}
void StoreGamma(PreferencesWindow& w, const RowWidgets& r) {
    // 220 hundredths store back as 2.2.
    FloatField(*w.settings, r.row->field) = static_cast<float>(r.spin->value()) / 100.0f;
}

// Dates are seconds after local 1970-01-01 00:00:00; the picker shows that wall-clock time,
// so both sides are taken as UTC and no daylight-saving gap can shift it.
void BuildDateTime(RowBuild& b) {
    b.row.dateTime = new QDateTimeEdit(b.row.field);
    b.row.dateTime->setTimeSpec(Qt::UTC);
    b.row.dateTime->setDisplayFormat("yyyy/MM/dd hh:mm");
    b.row.dateTime->setCalendarPopup(true);
    b.row.dateTime->setMinimumWidth(kControlWidth);
    b.box->addWidget(b.row.dateTime, 1);
}
void FillDateTime(PreferencesWindow& w, RowWidgets& r) {
    // The seconds are shown as a UTC date and time: 0 shows 1970/01/01 00:00.
    r.dateTime->setDateTime(
        QDateTime::fromSecsSinceEpoch(GetInteger(*w.settings, r.row->field), Qt::UTC));
}
void StoreDateTime(PreferencesWindow& w, const RowWidgets& r) {
    QDateTime shown = r.dateTime->dateTime();
    // The shown value is set to UTC again before it is turned back into seconds.
    shown.setTimeSpec(Qt::UTC);
    SetInteger(*w.settings, r.row->field, shown.toSecsSinceEpoch());
}

// Indexed by ControlKind.
const KindOps kKindOps[] = {
    {BuildList, FillList, StoreList},                    // List
    {BuildList, FillFixed, StoreFixed},                  // Fixed
    {BuildList, FillThemes, StoreTheme},                 // ThemeList
    {BuildList, FillFormats, StoreFormat},               // InputList
    {BuildList, FillFormats, StoreFormat},               // OutputList
    {BuildList, FillDepths, StoreDepth},                 // DepthList
    {BuildCheckbox, FillCheckbox, StoreCheckbox},        // Checkbox
    {BuildNumber, FillNumber, StoreNumber},              // Number
    {BuildText, FillText, StoreText},                    // Text
    {BuildImagePath, FillText, StoreText},               // ImagePath
    {BuildFontList, FillFontList, StoreFontList},        // FontList
    {BuildColourList, FillColourList, StoreColourList},  // ColourList
    {BuildColourRow, FillColourRow, StoreColourRow},     // ColourRow
    {BuildPair, FillPair, StorePair},                    // Pair
    {BuildPair, FillGamma, StoreGamma},                  // GammaPair
    {BuildDateTime, FillDateTime, StoreDateTime},        // DateTime
};
// The table has exactly one entry per ControlKind up to DateTime; the entries must also follow the
// enum's order, which the assertion does not check.
static_assert(std::size(kKindOps) == static_cast<size_t>(ControlKind::DateTime) + 1);

}  // namespace

QString UiText(const char* group, std::string_view key) {
    return QString::fromStdString(GetText(group, key));
}
QString PrefText(std::string_view key) { return UiText("Preferences", key); }

// row.kind is used as an index unchecked, so it must be a ControlKind the table covers.
const KindOps& OpsOf(const PrefRow& row) { return kKindOps[static_cast<size_t>(row.kind)]; }

QWidget* MainControl(const RowWidgets& r) {
    // The first control the row has among list, check box, slider and date picker wins; Number
    // rows, whose unit list is not among them, fall through to their edit.
    for (QWidget* control : {static_cast<QWidget*>(r.list), static_cast<QWidget*>(r.check),
                             static_cast<QWidget*>(r.slider), static_cast<QWidget*>(r.dateTime)}) {
        if (control != nullptr) {
            return control;
        }
    }
    // Rows with none of these give the colour button for ColourRow and the edit otherwise.
    return r.row->kind == ControlKind::ColourRow ? static_cast<QWidget*>(r.button) : r.edit;
}

std::string SelectedTheme(const PreferencesWindow& w, const RowWidgets& r) {
    const int index = r.list->currentIndex();
    // With only "None" offered or no selection, the stored theme is kept.
    if (w.themeIds.empty() || index < 0) {
        return TextField(*w.settings, r.row->field);
    }
    return w.themeIds[static_cast<size_t>(index)];
}

void ApplyChosenColour(PreferencesWindow&, RowWidgets& row, uint32_t colour) {
    // A colour equal to the one shown changes nothing.
    if (colour != ColourValueFromText(row.edit->text().toStdString())) {
        ShowColour(row, colour);
    }
}

void ApplyChosenListColour(PreferencesWindow& window, RowWidgets& row, uint32_t colour) {
    std::string& list = TextField(*window.settings, row.row->extra);
    bool known = false;
    for (const std::string& entry : SplitListEntries(list)) {
        // Entries are compared by value, so texts that read as the same colour count as one.
        known = known || ColourValueFromText(entry) == colour;
    }
    if (!known) {
        AddColourItem(row.list, colour);
        // A new colour is added both to the list control and to the end of the list setting.
        list += "," + ColourTextFromValue(colour);
    }
    // The item is looked up by its data, so an existing entry of the same value is the one
    // selected.
    row.list->setCurrentIndex(row.list->findData(static_cast<uint>(colour)));
}

void ApplyChosenFont(PreferencesWindow& window, RowWidgets& row, const std::string& face,
                     int pointSize, bool bold, bool italic) {
    std::string name = face;
    // Commas are dropped from the face because the list setting uses them to separate faces.
    std::erase(name, ',');
    std::string& list = TextField(*window.settings, row.row->extra);
    const std::vector<std::string> entries = SplitListEntries(list);
    // The face is added only when no entry has exactly this text.
    if (std::find(entries.begin(), entries.end(), name) == entries.end()) {
        row.list->addItem(FromStd(name));
        list += "," + name;
    }
    row.list->setCurrentIndex(row.list->findText(FromStd(name), Qt::MatchFixedString));
    if (RowWidgets* size = FindRowWidgets(window, "Watermark/text/Font Size")) {
        // The size and style rows are updated only when the page has them.
        size->edit->setText(QString::number(pointSize));
    }
    if (RowWidgets* style = FindRowWidgets(window, "Watermark/text/Font Style")) {
        // The style position is one of four constants, chosen by the bold and italic pair.
        style->list->setCurrentIndex(bold ? (italic ? kBoldItalic : kBold)
                                          : (italic ? kItalic : kRegular));
    }
}

}  // namespace tessaro
