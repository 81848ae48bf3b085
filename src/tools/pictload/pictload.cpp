// tessaro-pictload INPUT OUTPUT
//
// Loads the Macintosh PICT file INPUT with FreeImage's own PICT loader and writes it to OUTPUT
// as a Targa. The converter runs this as a separate process because that loader is not safe
// with every input: it can spin forever on data that is not PICT, read past the end of cut-off
// files and hand back part of a picture, and crash on some malformed and even some valid files.
// A crash or hang here costs the one file, never the program that started it.
//
// The loader reads through a bounded reader: only data that FreeImage itself identifies as PICT
// is loaded, and the moment the loader tries to read or seek beyond the end of the data the
// picture is known to be cut short, and this program ends at once instead of letting the
// loader go on (or loop) on missing data.
//
// Exit codes: 0 written; 1 wrong arguments; 2 INPUT cannot be read; 3 not PICT data;
// 4 FreeImage could not load it; 5 the data ends before the picture does; 6 OUTPUT cannot be
// written.
#include <FreeImage.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

enum ExitCode {
    kWritten = 0,
    kUsage = 1,
    kUnreadable = 2,
    kNotPict = 3,
    kNotLoaded = 4,
    kCutShort = 5,
    kNotWritten = 6,
};

// The whole input, read into memory once: FreeImage's loader reads a few bytes at a time, and
// serving those from memory instead of seeking the file before each read saves a system call
// per read (hundreds of thousands for a 640 x 480 picture).
struct Source {
    std::vector<unsigned char> data;
    long size = 0;
    long position = 0;
    bool loading = false;  // reading past the end now means the picture is cut short
};

void EndOfData(Source& source) {
    if (source.loading) {
        std::fflush(stderr);
        _exit(kCutShort);
    }
}

unsigned ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    Source& source = *static_cast<Source*>(handle);
    if (size == 0 || count == 0) {
        return 0;
    }
    const long available = source.size - source.position;
    const unsigned whole = static_cast<unsigned>(available / static_cast<long>(size));
    const unsigned wanted = whole < count ? whole : count;
    if (wanted == 0) {
        EndOfData(source);
        return 0;
    }
    const size_t bytes = static_cast<size_t>(wanted) * size;
    std::memcpy(buffer, source.data.data() + source.position, bytes);
    source.position += static_cast<long>(bytes);
    return wanted;
}

int SeekProc(fi_handle handle, long offset, int origin) {
    Source& source = *static_cast<Source*>(handle);
    const long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? source.position : source.size;
    const long target = base + offset;
    if (target < 0) {
        return -1;
    }
    if (target > source.size) {
        EndOfData(source);
        source.position = source.size;
        return -1;
    }
    source.position = target;
    return 0;
}

long TellProc(fi_handle handle) { return static_cast<Source*>(handle)->position; }

void PrintMessage(FREE_IMAGE_FORMAT, const char* message) {
    std::fprintf(stderr, "tessaro-pictload: %s\n", message);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tessaro-pictload INPUT OUTPUT\n");
        return kUsage;
    }
    FreeImage_SetOutputMessage(PrintMessage);

    Source source;
    FILE* file = std::fopen(argv[1], "rb");
    struct stat info {};
    if (file == nullptr || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        return kUnreadable;
    }
    source.data.resize(static_cast<size_t>(info.st_size));
    const bool read =
        std::fread(source.data.data(), 1, source.data.size(), file) == source.data.size();
    std::fclose(file);
    if (!read) {
        return kUnreadable;
    }
    source.size = static_cast<long>(source.data.size());

    FreeImageIO io{ReadProc, nullptr, SeekProc, TellProc};
    if (FreeImage_GetFileTypeFromHandle(&io, &source, 0) != FIF_PICT) {
        return kNotPict;
    }
    source.position = 0;
    source.loading = true;
    FIBITMAP* picture = FreeImage_LoadFromHandle(FIF_PICT, &io, &source, 0);
    source.loading = false;
    if (picture == nullptr || FreeImage_GetWidth(picture) == 0 ||
        FreeImage_GetHeight(picture) == 0) {
        return kNotLoaded;
    }
    const bool written = FreeImage_Save(FIF_TARGA, picture, argv[2], TARGA_DEFAULT) != 0;
    FreeImage_Unload(picture);
    return written ? kWritten : kNotWritten;
}
