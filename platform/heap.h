// The process heap: handing freed memory back to the system.
#pragma once

namespace vantiq::platform {

// Keeps large blocks (picture buffers, codec tables) out of the heap's reused arenas: each
// is mapped on its own and unmapped when freed, whatever sizes were freed before. Without it
// the allocator raises that bound as large blocks come and go, and a long batch, whose jobs
// each allocate and free a few frames of their own size, leaves its heaps holding the
// largest of them. Call once, early in main.
void KeepLargeBlocksOutOfHeap();

// Hands the free pages of every heap arena back to the system (after a job ended, its
// decoders, encoders and frames are free but their pages stay with the process otherwise).
void ReturnFreeMemory();

} // namespace vantiq::platform
