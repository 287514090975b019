#include "longrun.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orv {

void ReturnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
    // The library's default size; setting it keeps it from moving.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

} // namespace orv
