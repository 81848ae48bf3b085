// Image slots, the built-in pictures, theme packs and the theme.cfg lookup.
#include <archive.h>
#include <archive_entry.h>

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include "test_support.h"
#include "themes/image_slots.h"

using namespace tessaro;
using tessaro::test::TempFolder;

namespace {

// Writes a zip archive holding the entries, in order.
void WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& entries) {
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    QVERIFY(archive_write_open_filename(writer, path.c_str()) == ARCHIVE_OK);
    for (const auto& [name, bytes] : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_write_header(writer, entry);
        archive_write_data(writer, bytes.data(), bytes.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

// A PNG of one colour at the given size.
std::string Png(int size, QRgb colour) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The share of a picture's drawn pixels (alpha over half) that stand out from `background`
// once laid over it: their lightness differs from the background's by more than 60 of 255.
double StandingOut(const QImage& picture, const QColor& background) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    int standing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() <= 128) {
                continue;
            }
            ++drawn;
            const double a = c.alphaF();
            const int lightness =
                static_cast<int>(a * c.lightness() + (1 - a) * background.lightness());
            standing += std::abs(lightness - background.lightness()) > 60 ? 1 : 0;
        }
    }
    return drawn == 0 ? 0.0 : static_cast<double>(standing) / drawn;
}

const QImage& Slot(const ImageSlots& pictures, int n) {
    return pictures.images[static_cast<size_t>(n)];
}

}  // namespace

class ThemesTest : public QObject {
    Q_OBJECT

  private slots:
    void iniValueReadsPacksAsTheyAlwaysWereRead() {
        struct Case {
            const char* text;
            const char* group;
            const char* key;
            const char* value;
        };
        const Case cases[] = {
            {"[Theme]\r\nName=Hand\r\n", "theme", "NAME", "Hand"},
            {"[Icons]\r\nNew = doc \t\r\n", "Icons", "New", "doc"},
            // The key is a prefix: "New" finds the line of "Newer".
            {"[Icons]\r\nNewer=x\r\nNew=y\r\n", "Icons", "New", "x"},
            // The value ends at a second "=".
            {"[Icons]\r\nNew=a=b\r\n", "Icons", "New", "a"},
            {"[Icons]\r\nNew\r\n", "Icons", "New", ""},
            // The first line of the text and LF-only files are never read.
            {"New=x\r\n[Icons]\r\n", "Icons", "New", ""},
            {"[Icons]\nNew=x\n", "Icons", "New", ""},
            // The last line needs its CR LF.
            {"[Icons]\r\nNew=x", "Icons", "New", ""},
            // A key of a later group does not count, nor a missing group.
            {"[Icons]\r\nAdd=a\r\n[Buttons]\r\nNew=x\r\n", "Icons", "New", ""},
            {"[Buttons]\r\nNew=x\r\n", "Icons", "New", ""},
            {"", "Icons", "New", ""},
            // The group ends at any "[", even inside a value.
            {"[Icons]\r\nAdd=[a]\r\nNew=x\r\n", "Icons", "New", ""},
        };
        for (const Case& c : cases) {
            QCOMPARE(IniValue(c.text, c.group, c.key), std::string(c.value));
        }
    }

    void toolbarSizes() {
        const std::pair<int, int> sizes[] = {{0, 16}, {1, 24}, {2, 32}, {3, 48},
                                             {4, 64}, {5, 16}, {-1, 16}};
        for (const auto& [uiSize, pixels] : sizes) {
            QCOMPARE(ToolbarIconSize(uiSize), pixels);
        }
    }

    void builtinPicturesFillEverySlot() {
        ImageSlots pictures;
        LoadBuiltinImages(pictures);
        QCOMPARE(Slot(pictures, kBannerSlot).size(), QSize(360, 40));
        QCOMPARE(Slot(pictures, 2).size(), QSize(64, 64));
        QCOMPARE(Slot(pictures, 3).size(), QSize(48, 48));
        QCOMPARE(Slot(pictures, 4).size(), QSize(48, 48));
        for (const SlotKey& key : SlotKeys()) {
            QCOMPARE(Slot(pictures, key.icon).size(), QSize(16, 16));
            QCOMPARE(Slot(pictures, key.toolbar).size(), QSize(16, 16));
            QVERIFY(Slot(pictures, key.icon).hasAlphaChannel());
        }
    }

    // The built-in pictures of the menus and the toolbar read on a dark window too: dark
    // strokes carry a light edge, so that a good part of what each draws stands out.
    void builtinPicturesReadOnADarkWindow() {
        ImageSlots pictures;
        LoadBuiltinImages(pictures);
        for (const SlotKey& key : SlotKeys()) {
            for (int slot : {key.icon, key.toolbar}) {
                QVERIFY2(StandingOut(Slot(pictures, slot), QColor(45, 45, 45)) > 0.45, key.key);
            }
        }
    }

    void packPicturesBySetAndSize() {
        TempFolder gfx;
        const QRgb small = qRgb(255, 0, 0), large = qRgb(0, 0, 255), web = qRgb(0, 255, 0);
        WriteZip(gfx / "paper.zip", {{"theme.cfg",
                                      "[Theme]\r\nName=Paper\r\n[Icons]\r\nNew=doc\r\n"
                                      "Web=My Web.PNG\r\nAdd=missing\r\n[Buttons]\r\n"},
                                     {"doc_16.png", Png(16, small)},
                                     {"doc_48.png", Png(48, large)},
                                     {"My Web.PNG", Png(20, web)}});
        const ThemeCatalogue catalogue = ReadThemeCatalogue(gfx.Path());
        QCOMPARE(catalogue.size(), size_t{1});
        QCOMPARE(catalogue.at("paper"), std::string("Paper"));

        ImageSlots pictures;
        LoadBuiltinImages(pictures);
        const QImage builtinAdd = Slot(pictures, SlotOf(ImageSet::Icons, "Add"));
        ConverterSettings settings;
        settings.UiTheme = "paper";
        settings.UiSize = 3;  // Extra Large: 48
        QVERIFY(LoadTheme(pictures, settings, catalogue, gfx.Path(), true, true, true));
        QCOMPARE(Slot(pictures, 5).pixel(0, 0), small);      // "New" in the menus
        QCOMPARE(Slot(pictures, 29).size(), QSize(48, 48));  // "New" on the toolbar
        QCOMPARE(Slot(pictures, 29).pixel(0, 0), large);
        // A value naming a .PNG file with spaces is used as it stands, for both icon sets.
        QCOMPARE(Slot(pictures, 26).pixel(0, 0), web);
        QCOMPARE(Slot(pictures, 50).pixel(0, 0), web);
        // A missing picture leaves the built-in one.
        QCOMPARE(Slot(pictures, SlotOf(ImageSet::Icons, "Add")), builtinAdd);

        // Huge (64) without doc_64.png: the toolbar keeps its previous picture.
        settings.UiSize = 4;
        QVERIFY(LoadTheme(pictures, settings, catalogue, gfx.Path(), false, false, true));
        QCOMPARE(Slot(pictures, 29).size(), QSize(48, 48));
    }

    void aDeletedPackIsReplacedByAnInstalledOne() {
        TempFolder gfx;
        WriteZip(gfx / "alpha.zip", {{"theme.cfg", "[Theme]\r\nName=Alpha\r\n"}});
        WriteZip(gfx / "beta.zip", {{"theme.cfg", "x\r\n[Icons]\r\nWeb=w\r\n"},
                                    {"w_16.png", Png(16, qRgb(1, 2, 3))}});
        test::WriteFile(gfx / "broken.zip", "not a zip");
        const ThemeCatalogue catalogue = ReadThemeCatalogue(gfx.Path());
        QCOMPARE(catalogue.at("alpha"), std::string("Alpha"));
        QCOMPARE(catalogue.at("beta"), std::string());  // no name: not offered
        QCOMPARE(catalogue.at("broken"), std::string("broken"));
        ImageSlots pictures;
        LoadBuiltinImages(pictures);
        ConverterSettings settings;
        settings.UiTheme = "deleted";
        LoadTheme(pictures, settings, catalogue, gfx.Path(), true, true, true);
        QCOMPARE(settings.UiTheme, std::string("broken"));
        // An unreadable pack changes nothing.
        QCOMPARE(Slot(pictures, 26).size(), QSize(16, 16));
        // Switching to a pack without the "Web" icon keeps the previous pack's picture.
        settings.UiTheme = "beta";
        LoadTheme(pictures, settings, catalogue, gfx.Path(), true, true, true);
        QCOMPARE(Slot(pictures, 26).pixel(0, 0), qRgb(1, 2, 3));
        settings.UiTheme = "alpha";
        LoadTheme(pictures, settings, catalogue, gfx.Path(), true, true, true);
        QCOMPARE(Slot(pictures, 26).pixel(0, 0), qRgb(1, 2, 3));
    }

    // A pack whose extension is written in capitals is listed, named and loaded like any
    // other, and stays the chosen theme.
    void packsWithCapitalExtensionsLoad() {
        TempFolder gfx;
        WriteZip(gfx / "Upper.ZIP", {{"theme.cfg", "[Theme]\r\nName=Upper\r\n[Icons]\r\nWeb=w\r\n"},
                                     {"w_16.png", Png(16, qRgb(4, 5, 6))}});
        WriteZip(gfx / "zeta.zip", {{"theme.cfg", "[Theme]\r\nName=Zeta\r\n"}});
        const ThemeCatalogue catalogue = ReadThemeCatalogue(gfx.Path());
        QCOMPARE(catalogue.at("Upper"), std::string("Upper"));
        ImageSlots pictures;
        LoadBuiltinImages(pictures);
        ConverterSettings settings;
        settings.UiTheme = "Upper";
        QVERIFY(LoadTheme(pictures, settings, catalogue, gfx.Path(), true, true, true));
        QCOMPARE(settings.UiTheme, std::string("Upper"));
        QCOMPARE(Slot(pictures, 26).pixel(0, 0), qRgb(4, 5, 6));
    }

    void anEntryThatDoesNotDecodeEmptiesItsSlot() {
        TempFolder gfx;
        WriteZip(gfx / "bad.zip",
                 {{"theme.cfg", "[Icons]\r\nCopy=c.png\r\n"}, {"c.png", "no picture"}});
        ImageSlots pictures;
        LoadBuiltinImages(pictures);
        ConverterSettings settings;
        settings.UiTheme = "bad";
        LoadTheme(pictures, settings, ReadThemeCatalogue(gfx.Path()), gfx.Path(), true, true, true);
        QVERIFY(Slot(pictures, SlotOf(ImageSet::Icons, "Copy")).isNull());
    }

    void packsBesideTheProgramElseInTheDataFolder() {
        TempFolder root;
        QDir().mkpath(QString::fromStdString(root / "bin"));
        QDir().mkpath(QString::fromStdString(root / "share/tessaro/gfx"));
        QCOMPARE(GfxFolder(root / "bin/"), root / "bin/../share/tessaro/gfx/");
        QDir().mkpath(QString::fromStdString(root / "bin/gfx"));
        QCOMPARE(GfxFolder(root / "bin/"), root / "bin/gfx/");
    }

    void theDefaultPackHasEveryPictureAtEverySize() {
        const std::string gfx = std::string(TESSARO_BINARY_DIR) + "/src/gfx/";
        const ThemeCatalogue catalogue = ReadThemeCatalogue(gfx);
        QCOMPARE(catalogue.at("handdrawn"), std::string("Hand-drawn"));
        for (int uiSize = 0; uiSize <= 4; ++uiSize) {
            ImageSlots pictures;
            ConverterSettings settings;
            settings.UiTheme = "handdrawn";
            settings.UiSize = uiSize;
            QVERIFY(LoadTheme(pictures, settings, catalogue, gfx, true, true, true));
            const int edge = ToolbarIconSize(uiSize);
            for (const SlotKey& key : SlotKeys()) {
                QCOMPARE(Slot(pictures, key.icon).size(), QSize(16, 16));
                QCOMPARE(Slot(pictures, key.toolbar).size(), QSize(edge, edge));
            }
            QCOMPARE(Slot(pictures, 2).size(), QSize(64, 64));
            QCOMPARE(Slot(pictures, 3).size(), QSize(48, 48));
        }
    }
};

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    ThemesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "themes_test.moc"
