// How the process's allocator treats the memory of one picture after the next.
#pragma once

namespace tessaro {

// Lets freed memory of up to some tens of MiB stay with the process for the next picture,
// rather than go back to the system and come back as fresh, zero-filled pages: a batch makes
// and frees buffers of the same sizes once per picture, and page faults on them cost a quarter
// of a 640x480 PNG conversion. Pictures whose buffers are larger still map their own. Once per
// process is enough; later calls do nothing more.
void KeepFreedMemoryForReuse();

}  // namespace tessaro
