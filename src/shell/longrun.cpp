#include "longrun.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orv {

void ReturnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
    // Fixed sizes: the library would otherwise move both after each large
    // block it frees. From 1 MiB (the frame log's text) blocks are mapped on
    // their own; up to 16 MiB free at the heap's top stay, so the buffers a
    // chart redraw takes and frees do not fault in new pages every time.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
}

} // namespace orv
