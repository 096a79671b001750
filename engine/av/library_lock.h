// The two process-wide locks shared by the engine, the probe and the player.
//
// Lock order: the engine lock may be taken before the library lock, never the reverse. Both
// are leaf locks for everything else: never call a hook, an event handler or the main-thread
// hand-over while holding one.
#pragma once

#include <mutex>

namespace vantiq::engine {

// Serialises opening and closing of decoders and encoders and reading stream information,
// which the libraries do not allow in parallel.
std::mutex& LibraryLock();

// Guards the preview step and the Preview / PreviewBitmap flags of running jobs.
std::mutex& EngineLock();

} // namespace vantiq::engine
