#include "platform/memory.h"

#include <malloc.h>

#include <mutex>

namespace tessaro {

void KeepFreedMemoryForReuse() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Fixing either value ends glibc's own adjustment of both, which raises the first to
        // the largest block freed so far but keeps the second at only twice that: buffers of a
        // few MiB then go back to the system after every picture.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
}

}  // namespace tessaro
