#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

namespace tessaro {

void KeepFreedMemoryForReuse() {
    // Fixing either value ends glibc's own adjustment of both, which raises the first to the
    // largest block freed so far but keeps the second at only twice that: buffers of a few MiB
    // then go back to the system after every picture.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

ByteBuffer AllocateBytes(size_t size) {
    constexpr size_t kHugePage = size_t{2} << 20;
    if (size < 4 * kHugePage) {
        return ByteBuffer(static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size)));
    }
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (memory != nullptr) {
        // Only advice: where huge pages are off or used up, the buffer is as good.
        madvise(memory, rounded, MADV_HUGEPAGE);
    }
    return ByteBuffer(static_cast<uint8_t*>(memory));
}

}  // namespace tessaro
