/*
 * Holds the engine's two process-wide mutexes, each created on first use.
 */
#include "engine/av/library_lock.h"

namespace vantiq::engine {

std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}

std::mutex& EngineLock() {
    static std::mutex lock;
    return lock;
}

} // namespace vantiq::engine
