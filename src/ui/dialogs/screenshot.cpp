/*
 * Produces the program's screenshot. RunScreenshotMode checks the target folder and has the
 * caller's callback build a main window filled with sample inputs, then places and sizes it. It
 * waits half a second for the window to settle while watching for it to close. It then copies the
 * pixels, stamps the site address in the lower right corner and saves the picture and a thumbnail
 * as JPEG. The result is nothing on success and a message naming the failure otherwise.
 */
#include "ui/dialogs/screenshot.h"

#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cmath>

#include "app/globals.h"
#include "platform/paths.h"
#include "web/addresses.h"

namespace tessaro {
namespace {

constexpr int kSettleMilliseconds = 500;
constexpr int kAddressRightMargin = 35;
constexpr int kAddressBottomOffset = 26;
constexpr double kAddressPointSize = 8.0;
// 96 dots per inch, so that 8 points are the same pixels on every machine.
constexpr int kDotsPerMeter = 3780;

// Ends `loop` when the watched window is closed or hidden.
class CloseWatcher : public QObject {
  public:
    explicit CloseWatcher(QEventLoop& loop) : loop_(loop) {}
    bool closed = false;

  protected:
    // The event is passed on unchanged, so the window still closes or hides; the flag only tells
    // the caller that the wait ended early.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            closed = true;
            loop_.quit();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QEventLoop& loop_;
};

// Under X11 the screen's pixels are copied, frame and title bar included; elsewhere only the
// window's own painting can be had.
bool CopiesFromScreen() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

QPixmap GrabWindowPixels(QWidget& window) {
    if (CopiesFromScreen()) {
        if (QScreen* screen = window.screen()) {
            const QRect frame = window.frameGeometry();
            // The frame rectangle is taken relative to the screen's own origin, so a window on a
            // second screen is found at the right place; a null copy falls back to the window's
            // own painting.
            const QPoint at = frame.topLeft() - screen->geometry().topLeft();
            const QPixmap pixels =
                screen->grabWindow(0, at.x(), at.y(), frame.width(), frame.height());
            if (!pixels.isNull()) {
                return pixels;
            }
        }
    }
    return window.grab();
}

bool SaveJpeg(const QImage& image, const std::string& path, std::string* reason) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file in place; open, write and commit failures all give the same
    // reason.
    QSaveFile file(QString::fromStdString(path));
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(kScreenshotQuality);
    if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit()) {
        if (reason != nullptr) {
            *reason = "Unable to write " + path;
        }
        return false;
    }
    return true;
}

}  // namespace

ScreenshotStage ScreenshotSampleStage() {
    static const char* const kSampleNames[] = {
        "harbour-at-dawn", "old-town-map", "garden-party",    "portrait-sepia",
        "mountain-lake",   "city-lights",  "catalogue-cover",
    };
    ScreenshotStage stage;
    for (const char* name : kSampleNames) {
        stage.inputPaths.push_back(std::string("/home/user/images/") + name + ".pic");
    }
    stage.outputFolder = "/tmp/converted/";
    return stage;
}

std::optional<std::string> ScreenshotFolder(const std::string& folderParameter) {
    const std::string folder =
        WithTrailingSlash(folderParameter.empty() ? ProgramFolder() : folderParameter);
    if (!IsFolder(folder)) {
        return std::nullopt;
    }
    return folder;
}

QImage CaptureScreenshotPicture(QWidget& window) {
    QImage picture = GrabWindowPixels(window).toImage().convertToFormat(QImage::Format_RGB32);
    // A device pixel ratio of 1 makes the painter's coordinates match the image's pixels.
    picture.setDevicePixelRatio(1.0);
    picture.setDotsPerMeterX(kDotsPerMeter);
    picture.setDotsPerMeterY(kDotsPerMeter);

    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(kAddressPointSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    const QString address = QString::fromStdString(SiteAddress());
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font, &picture);
    // The address ends 35 pixels from the right edge and its top lies 26 pixels above the bottom:
    // in an 800 x 600 picture with an address 150 pixels wide it starts at x 615 with its top at y
    // 574.
    const int x = picture.width() - metrics.horizontalAdvance(address) - kAddressRightMargin;
    const int top = picture.height() - kAddressBottomOffset;
    painter.drawText(x, top + metrics.ascent(), address);
    return picture;
}

bool WriteScreenshotPictures(const QImage& picture, const std::string& folder,
                             std::string* reason) {
    if (picture.isNull()) {
        if (reason != nullptr) {
            *reason = "The window could not be copied";
        }
        return false;
    }
    const double aspect = static_cast<double>(picture.width()) / picture.height();
    // The thumbnail keeps the picture's proportions: with a thumbnail width of 200, an 800 x 600
    // picture gives 200 / (4/3) = 150 rows, and never fewer than 1.
    const int thumbnailHeight =
        std::max(1, static_cast<int>(std::lround(kScreenshotThumbnailWidth / aspect)));
    const QImage thumbnail = picture.scaled(kScreenshotThumbnailWidth, thumbnailHeight,
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The thumbnail is written only when the full picture was.
    return SaveJpeg(picture, folder + kScreenshotFileName, reason) &&
           SaveJpeg(thumbnail, folder + kScreenshotThumbnailFileName, reason);
}

std::optional<std::string> RunScreenshotMode(const std::string& folderParameter,
                                             const StageMainWindow& stage) {
    TheRunState().SpecialMode = "T";
    const std::optional<std::string> folder = ScreenshotFolder(folderParameter);
    if (!folder) {
        const std::string named = folderParameter.empty() ? ProgramFolder() : folderParameter;
        return "The folder for the screenshots does not exist: " + named;
    }
    if (!stage) {
        return std::string("This build has no main window to photograph");
    }
    const std::unique_ptr<QWidget> window = stage(ScreenshotSampleStage());
    if (!window) {
        return std::string("The main window could not be built");
    }
    window->move(kScreenshotX, kScreenshotY);
    window->resize(kScreenshotWidth, kScreenshotHeight);
    window->show();
    window->raise();
    window->activateWindow();
    QCoreApplication::processEvents();
    if (CopiesFromScreen()) {
        // The copy is the outer size, which counts the window system's frame; the frame is
        // known only once the window is shown.
        const QSize frameExtra = window->frameGeometry().size() - window->geometry().size();
        // For example, a frame adding 8 pixels across and 30 down shrinks the window by that much,
        // so the copied outer rectangle has exactly the screenshot size.
        window->resize(QSize(kScreenshotWidth, kScreenshotHeight) - frameExtra);
    }

    QEventLoop loop;
    CloseWatcher watcher(loop);
    window->installEventFilter(&watcher);
    // The timer is tied to the loop, so the wait ends after 500 ms unless the window closes or
    // hides first.
    QTimer::singleShot(kSettleMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    window->removeEventFilter(&watcher);
    if (watcher.closed) {
        return std::string("The main window was closed before it could be copied");
    }
    std::string reason;
    if (!WriteScreenshotPictures(CaptureScreenshotPicture(*window), *folder, &reason)) {
        return reason;
    }
    return std::nullopt;
}

}  // namespace tessaro
