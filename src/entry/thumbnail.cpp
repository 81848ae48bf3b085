#include "entry/thumbnail.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cli/console.h"
#include "pict/decode.h"
#include "platform/file_io.h"

namespace tessaro {

std::optional<int> ThumbnailSizeParameter(std::string_view parameter) {
    constexpr std::string_view kPrefix = "--thumbnail=";
    if (!parameter.starts_with(kPrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = parameter.substr(kPrefix.size());
    int size = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    if (error != std::errc() || end != digits.data() + digits.size() || size < 1 ||
        size > kMaxThumbnailSize) {
        return 0;
    }
    return size;
}

int WriteThumbnail(int size, const std::string& input, const std::string& output) {
    if (size < 1 || size > kMaxThumbnailSize) {
        PrintError("the thumbnail size must be a number from 1 to " +
                   std::to_string(kMaxThumbnailSize));
        return 1;
    }
    pict::DecodeResult decoded = pict::DecodePictureFile(input);
    if (decoded.outcome != pict::Outcome::Drawn) {
        PrintError(input + ": " +
                   (decoded.reason.empty() ? std::string(pict::OutcomeName(decoded.outcome))
                                           : decoded.reason));
        return 2;
    }
    const pict::Image& image = decoded.image;
    const QImage picture(image.bgra.data(), image.width, image.height, image.width * 4,
                         QImage::Format_ARGB32);
    QImage thumbnail = picture;
    if (image.width > size || image.height > size) {
        thumbnail = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (!image.hasAlpha) {
        thumbnail = thumbnail.convertToFormat(QImage::Format_RGB32);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!thumbnail.save(&buffer, "PNG") ||
        !ReplaceFileAtomically(output, std::string_view(png.constData(), png.size()))) {
        PrintError(output + ": the thumbnail could not be written");
        return 2;
    }
    return 0;
}

}  // namespace tessaro
