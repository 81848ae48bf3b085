#include "ui/main/preview_pane.h"

#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "containers/walk.h"
#include "persist/language.h"
#include "pict/decode.h"
#include "ui/common/qt_text.h"

namespace tessaro {
namespace {

std::string DpiText(double dpi) { return std::to_string(static_cast<int>(std::lround(dpi))); }

// The picture of `path` scaled for the pane, and its caption; an empty picture and the reason
// when the decoder does not draw it.
void DecodeForPreview(const QString& path, QImage& picture, QString& caption) {
    // A picture inside a container is read out of it first.
    pict::DecodeResult result;
    if (const auto ref = containers::SplitItemRef(FromQt(path))) {
        std::string reason;
        const std::optional<containers::ItemData> item = containers::ReadItemData(*ref, &reason);
        result = item ? pict::DecodePicture(item->bytes) : pict::DecodeResult{};
        if (!item) {
            result.reason = reason;
        }
    } else {
        result = pict::DecodePictureFile(FromQt(path));
    }
    if (result.outcome != pict::Outcome::Drawn) {
        const std::string reason =
            result.reason.empty() ? pict::OutcomeName(result.outcome) : result.reason;
        caption = WindowText(FillPlaceholders(GetText("Dialog", "No preview"), reason));
        return;
    }
    const pict::Image& image = result.image;
    // The decoder's rows are blue, green, red, alpha: Qt's ARGB32 in memory order.
    const QImage whole(image.bgra.data(), image.width, image.height, image.width * 4,
                       image.hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    picture = image.width > kPreviewSide || image.height > kPreviewSide
                  ? whole.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation)
                  : whole.copy();
    const std::string resolution = std::lround(image.xDpi) == std::lround(image.yDpi)
                                       ? DpiText(image.xDpi)
                                       : DpiText(image.xDpi) + " x " + DpiText(image.yDpi);
    caption =
        WindowText(FillPlaceholders(GetText("Dialog", "Preview size"), std::to_string(image.width),
                                    std::to_string(image.height)) +
                   "\n" + FillPlaceholders(GetText("Dialog", "Preview dpi"), resolution));
}

}  // namespace

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent) {
    // One decode at a time; the pool's thread ends when idle for a while.
    pool_.setMaxThreadCount(1);
}

PreviewPane::~PreviewPane() {
    pool_.clear();
    pool_.waitForDone();
}

void PreviewPane::ShowFile(const QString& path) {
    if (path == path_) {
        return;
    }
    path_ = path;
    const uint64_t generation = ++generation_;
    picture_ = QImage();
    caption_.clear();
    update();
    pool_.clear();
    if (path.isEmpty()) {
        return;
    }
    QPointer<PreviewPane> pane(this);
    pool_.start([pane, path, generation] {
        QImage picture;
        QString caption;
        DecodeForPreview(path, picture, caption);
        // The pane waits for this job when it goes, so `pane` is alive here; the queued call
        // is dropped by Qt when the pane is gone before it runs.
        QMetaObject::invokeMethod(
            pane.data(),
            [pane, generation, picture, caption] {
                if (pane) {
                    pane->Decoded(generation, picture, caption);
                }
            },
            Qt::QueuedConnection);
    });
}

void PreviewPane::Decoded(uint64_t generation, const QImage& picture, const QString& caption) {
    if (generation != generation_) {
        return;  // the pane has moved on to another file
    }
    picture_ = picture;
    caption_ = caption;
    update();
}

void PreviewPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    const int lineHeight = fontMetrics().lineSpacing();
    const int captionHeight = caption_.isEmpty() ? 0 : lineHeight * (caption_.count('\n') + 1);
    const QRect pictureArea = area.adjusted(0, 0, 0, -captionHeight - (captionHeight > 0 ? 4 : 0));
    if (!picture_.isNull() && pictureArea.height() > 0) {
        QSize size = picture_.size();
        if (size.width() > pictureArea.width() || size.height() > pictureArea.height()) {
            size.scale(pictureArea.size(), Qt::KeepAspectRatio);
        }
        const QRect target(pictureArea.x() + (pictureArea.width() - size.width()) / 2,
                           pictureArea.y(), size.width(), size.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture_);
    }
    if (!caption_.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        // Right under the picture (at the bottom when there is none or it fills the pane).
        int captionY = area.bottom() + 1 - captionHeight;
        if (!picture_.isNull()) {
            QSize size = picture_.size();
            size.scale(pictureArea.size().boundedTo(picture_.size()), Qt::KeepAspectRatio);
            captionY = std::min(captionY, pictureArea.y() + size.height() + 4);
        }
        painter.drawText(QRect(area.x(), captionY, area.width(), captionHeight),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, caption_);
    }
}

}  // namespace tessaro
