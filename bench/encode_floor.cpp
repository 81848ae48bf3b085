// The encoding floor of the benchmark: how long FreeImage alone needs to write the pictures of a
// batch at given save flags. The pictures are decoded first (not timed) by the native decoder;
// only FreeImage_Save is timed, in wall time and in the process's CPU time (the fairer measure
// on a busy machine). Prints "<wall seconds> <CPU seconds> <files>".
//
//   tessaro-encode-floor IN_DIR OUT_DIR png|jpg FLAGS
#include <FreeImage.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "pict/decode.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s IN_DIR OUT_DIR png|jpg FLAGS\n", argv[0]);
        return 2;
    }
    const std::string format = argv[3];
    const FREE_IMAGE_FORMAT fif = format == "png" ? FIF_PNG : FIF_JPEG;
    const int flags = static_cast<int>(std::strtol(argv[4], nullptr, 0));
    double seconds = 0;
    double cpuSeconds = 0;
    int files = 0;
    const auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
    };
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        const tessaro::pict::DecodeResult decoded =
            tessaro::pict::DecodePictureFile(entry.path().string());
        if (decoded.outcome != tessaro::pict::Outcome::Drawn) {
            continue;
        }
        const tessaro::pict::Image& image = decoded.image;
        FIBITMAP* bitmap = FreeImage_Allocate(image.width, image.height, 24);
        for (int y = 0; y < image.height; ++y) {
            BYTE* line = FreeImage_GetScanLine(bitmap, image.height - 1 - y);
            const uint8_t* from = image.bgra.data() + static_cast<size_t>(y) * image.width * 4;
            for (int x = 0; x < image.width; ++x) {
                line[x * 3 + FI_RGBA_BLUE] = from[x * 4];
                line[x * 3 + FI_RGBA_GREEN] = from[x * 4 + 1];
                line[x * 3 + FI_RGBA_RED] = from[x * 4 + 2];
            }
        }
        const std::string out =
            std::string(argv[2]) + "/" + entry.path().stem().string() + "." + format;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuNow();
        FreeImage_Save(fif, bitmap, out.c_str(), flags);
        cpuSeconds += cpuNow() - cpuStart;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        FreeImage_Unload(bitmap);
        ++files;
    }
    std::printf("%.3f %.3f %d\n", seconds, cpuSeconds, files);
    return 0;
}
