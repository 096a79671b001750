// Work shared between the calling thread and one helper thread of the process: a pass is cut
// into chunks that both threads take in turn until none is left.
#pragma once

#include <functional>

namespace vantiq::engine {

// Runs work(i) for every chunk i in [0, chunks), each exactly once, on the calling thread and,
// when the machine has a second core and the helper is free, on the helper thread as well.
// Returns when every chunk is done. The caller never waits for the helper to wake up: it takes
// chunks itself and waits only for a chunk the helper is working on. A second caller while the
// helper is engaged works alone. Chunks must touch disjoint data.
void ShareWork(int chunks, const std::function<void(int)>& work);

// Whether ShareWork can use a second thread on this machine.
bool WorkCanBeShared();

} // namespace vantiq::engine
