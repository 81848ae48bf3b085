// A Qt image format plugin for Macintosh PICT pictures on libtessaro-pict: every Qt program
// reads PICT through QImageReader (format "pict"), which asks canRead by content.
#pragma once

#include <QImageIOHandler>
#include <QImageIOPlugin>

namespace tessaro {

class PictHandler : public QImageIOHandler {
  public:
    bool canRead() const override;
    // Reads the whole picture and decodes it; false, with a warning naming the decoder's reason,
    // when it cannot be drawn. A ScaledSize smaller than the picture is rendered directly.
    bool read(QImage* image) override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;
    bool supportsOption(ImageOption option) const override;

    // Whether the first bytes of a device are a PICT picture: the version opcode after the size
    // and frame, with or without the 512-byte file header. Leaves the device where it was.
    static bool LooksLikePict(QIODevice* device);

  private:
    QSize scaledSize_;
};

class PictPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "pict.json")

  public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = {}) const override;
};

}  // namespace tessaro
