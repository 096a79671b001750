#include "platform/heap.h"

#include <malloc.h>

namespace vantiq::platform {

namespace {
// Blocks of this size and more are mapped on their own: a 320x240 picture plane and up.
constexpr int kLargeBlock = 128 * 1024;
} // namespace

void KeepLargeBlocksOutOfHeap() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
#endif
}

void ReturnFreeMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace vantiq::platform
