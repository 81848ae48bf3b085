// The Qt image format plugin as Qt programs meet it: this process is started with
// QT_PLUGIN_PATH naming the built plugins, and reads the corpus through QImageReader, the format
// found by content (canRead), at full and at a smaller asked size; malformed files fail with an
// error, never harm the process. Usage: qt_plugin_test CORPUS. Exit code 77 without the corpus.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstdio>

#include "tessaro-pict.h"

namespace {

int failures = 0;

void Check(bool condition, const QString& what) {
    if (!condition) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(what));
        ++failures;
    }
}

QSize LibraryFrame(const QByteArray& bytes) {
    tessaro_pict* picture = tessaro_pict_open(bytes.constData(), static_cast<size_t>(bytes.size()));
    int width = 0;
    int height = 0;
    tessaro_pict_frame(picture, &width, &height);
    tessaro_pict_free(picture);
    return {width, height};
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ValidFiles(const QDir& folder) {
    const QStringList names = folder.entryList(QDir::Files);
    Check(!names.isEmpty(), "no files in " + folder.path());
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        QByteArray bytes = Contents(path);
        const QSize frame = LibraryFrame(bytes);
        // From a device without a name: the format is found by content alone.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader byContent(&buffer);
        Check(byContent.canRead() && byContent.format() == "pict",
              name + ": not known by content (" + byContent.format() + ")");
        const QImage image = byContent.read();
        Check(image.size() == frame, name + ": read " + byContent.errorString());
        // From the file at a thumbnail's size.
        QImageReader scaled(path);
        scaled.setScaledSize(QSize(64, 64));
        const QImage small = scaled.read();
        Check(!small.isNull() && small.width() <= 64 && small.height() <= 64 &&
                  (small.width() == 64 || small.height() == 64 || frame.width() <= 64),
              name + ": scaled read " + scaled.errorString());
    }
}

void MalformedFiles(const QDir& folder) {
    for (const QString& name : folder.entryList(QDir::Files)) {
        const QString path = folder.filePath(name);
        const bool drawable = !LibraryFrame(Contents(path)).isEmpty();
        QImageReader reader(path, "pict");
        const QImage image = reader.read();
        Check(image.isNull() != drawable, name + ": read " + reader.errorString());
        if (!drawable) {
            Check(!reader.errorString().isEmpty(), name + ": no error");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS\n", argv[0]);
        return 2;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[1]));
    if (!corpus.exists("valid")) {
        std::printf("skipped: the PICT corpus is not at %s\n", argv[1]);
        return 77;
    }
    Check(QImageReader::supportedImageFormats().contains("pict"), "format pict not offered");
    Check(QImageReader::supportedMimeTypes().contains("image/x-pict"), "image/x-pict not offered");
    ValidFiles(QDir(corpus.filePath("valid")));
    MalformedFiles(QDir(corpus.filePath("malformed")));
    if (failures > 0) {
        std::fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    std::printf("Qt image plugin ok\n");
    return 0;
}
