/*
 * Hands freed heap pages back to the system; does nothing without glibc.
 */
#include "platform/heap.h"

#include <malloc.h>

namespace vantiq::platform {

void ReturnFreeMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace vantiq::platform
