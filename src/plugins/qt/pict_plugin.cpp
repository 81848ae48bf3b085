/*
 * Lets QImageReader recognise and decode PICT pictures through the tessaro_pict decoder.
 * PictPlugin answers for the names pict, pct and pic, or, when no name is given, for a device
 * whose first bytes LooksLikePict accepts, and it creates a PictHandler on that device. The
 * handler's read takes the whole device up to 256 MiB and opens it with the decoder. It works out
 * a scale from any ScaledSize set through setOption, renders into an RGBA image and carries the
 * picture's resolution over. Each decoder failure ends in a qWarning and false.
 */
#include "pict_plugin.h"

#include <QImage>
#include <QVariant>
#include <QtGlobal>

#include <algorithm>
#include <memory>

#include "tessaro-pict.h"

namespace tessaro {
namespace {

// The largest picture file taken, as the program itself takes.
constexpr qint64 kMaxPictureBytes = qint64{256} << 20;
// This is the optional header that may come before the size field, so the version opcode is looked
// for both after it and without it.
constexpr qint64 kFileHeaderBytes = 512;
// Size (2 bytes) and frame (8 bytes) come before the version opcode.
constexpr qint64 kVersionOffset = 10;

struct PictureDeleter {
    void operator()(tessaro_pict* picture) const { tessaro_pict_free(picture); }
};
using Picture = std::unique_ptr<tessaro_pict, PictureDeleter>;

// Version 1 is accepted from two bytes at `offset` (0x11 0x01), but version 2 needs four (0x00
// 0x11 0x02 0xFF), so a head that is cut short can only reject version 2.
bool VersionAt(const QByteArray& head, qint64 offset) {
    if (head.size() < offset + 2) {
        return false;
    }
    const auto byte = [&](qint64 i) { return static_cast<unsigned char>(head[offset + i]); };
    if (byte(0) == 0x11 && byte(1) == 0x01) {
        return true;  // version 1
    }
    return head.size() >= offset + 4 && byte(0) == 0x00 && byte(1) == 0x11 && byte(2) == 0x02 &&
           byte(3) == 0xFF;  // version 2
}

}  // namespace

bool PictHandler::LooksLikePict(QIODevice* device) {
    if (device == nullptr) {
        return false;
    }
    // peek is used rather than read. It takes 526 bytes, enough for the opcode after the header,
    // and it leaves the device's position for read.
    const QByteArray head = device->peek(kFileHeaderBytes + kVersionOffset + 4);
    return VersionAt(head, kFileHeaderBytes + kVersionOffset) || VersionAt(head, kVersionOffset);
}

bool PictHandler::canRead() const {
    if (!LooksLikePict(device())) {
        return false;
    }
    setFormat("pict");
    return true;
}

bool PictHandler::read(QImage* image) {
    QIODevice* in = device();
    if (in == nullptr || image == nullptr) {
        return false;
    }
    // One byte past the limit is asked for, so a longer file shows up as a result larger than
    // kMaxPictureBytes instead of being cut silently.
    const QByteArray bytes = in->read(kMaxPictureBytes + 1);
    if (bytes.size() > kMaxPictureBytes) {
        qWarning("PICT picture not readable: file too large");
        return false;
    }
    const Picture picture(tessaro_pict_open(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!picture) {
        qWarning("PICT picture not readable: not enough memory");
        return false;
    }
    if (const char* reason = tessaro_pict_error(picture.get())) {
        qWarning("PICT picture not readable: %s", reason);
        return false;
    }
    int width = 0;
    int height = 0;
    tessaro_pict_frame(picture.get(), &width, &height);
    double scale = 1;
    // The scale keeps the aspect ratio: 640x480 asked as 320x320 gives min(0.5, 0.667) = 0.5. An
    // unset or non-positive size keeps scale 1.
    if (scaledSize_.isValid() && scaledSize_.width() > 0 && scaledSize_.height() > 0) {
        scale = std::min(static_cast<double>(scaledSize_.width()) / width,
                         static_cast<double>(scaledSize_.height()) / height);
    }
    int outWidth = 0;
    int outHeight = 0;
    if (!tessaro_pict_scaled_size(picture.get(), scale, &outWidth, &outHeight)) {
        qWarning("PICT picture not readable: the asked size is out of range");
        return false;
    }
    QImage out(outWidth, outHeight, QImage::Format_RGBA8888);
    if (out.isNull() || !tessaro_pict_render(picture.get(), scale, out.bits(),
                                             static_cast<size_t>(out.bytesPerLine()))) {
        qWarning("PICT picture not readable: not enough memory");
        return false;
    }
    // The render always fills RGBA8888; a picture without alpha is then converted to RGB32.
    if (!tessaro_pict_has_alpha(picture.get())) {
        out.convertTo(QImage::Format_RGB32);
    }
    double xDpi = 72;
    double yDpi = 72;
    tessaro_pict_resolution(picture.get(), &xDpi, &yDpi);
    // For example, 72 dpi becomes qRound(72 / 0.0254) = 2835 dots per metre.
    constexpr double kInchesPerMetre = 1 / 0.0254;
    out.setDotsPerMeterX(qRound(xDpi * kInchesPerMetre));
    out.setDotsPerMeterY(qRound(yDpi * kInchesPerMetre));
    *image = std::move(out);
    return true;
}

QVariant PictHandler::option(ImageOption option) const {
    if (option == ScaledSize) {
        return scaledSize_;
    }
    return {};
}

void PictHandler::setOption(ImageOption option, const QVariant& value) {
    if (option == ScaledSize) {
        scaledSize_ = value.toSize();
    }
}

bool PictHandler::supportsOption(ImageOption option) const { return option == ScaledSize; }

QImageIOPlugin::Capabilities PictPlugin::capabilities(QIODevice* device,
                                                      const QByteArray& format) const {
    // A named format is taken without looking at the content.
    if (format == "pict" || format == "pct" || format == "pic") {
        return CanRead;
    }
    if (!format.isEmpty() || device == nullptr || !device->isOpen()) {
        return {};
    }
    return PictHandler::LooksLikePict(device) ? CanRead : Capabilities{};
}

QImageIOHandler* PictPlugin::create(QIODevice* device, const QByteArray& format) const {
    auto* handler = new PictHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? QByteArray("pict") : format);
    return handler;
}

}  // namespace tessaro
