// How the process's allocator treats the memory of one picture after the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tessaro {

// Lets freed memory of up to some tens of MiB stay with the process for the next picture,
// rather than go back to the system and come back as fresh, zero-filled pages: a batch makes
// and frees buffers of the same sizes once per picture, and page faults on them cost a quarter
// of a 640x480 PNG conversion. Pictures whose buffers are larger still map their own. Calling it
// again changes nothing.
void KeepFreedMemoryForReuse();

struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
using ByteBuffer = std::unique_ptr<uint8_t[], FreeDeleter>;

// `size` bytes, not cleared; null when they cannot be had. A buffer of some MiB, as a whole
// picture's bytes are, is laid on huge pages where the system allows it: it then takes a
// fault per 2 MiB rather than per 4 KiB as it is first written, which saves a fifth of the time
// of a large picture's PNG.
ByteBuffer AllocateBytes(size_t size);

}  // namespace tessaro
