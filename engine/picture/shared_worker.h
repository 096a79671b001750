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

// Runs work(firstRow, endRow) over the rows [0, height) of a width x height picture, in chunks
// of chunkRows rows shared as above when the picture is large enough for a second thread to pay
// for itself, else in one call.
void ShareRows(int width, int height, int chunkRows, const std::function<void(int, int)>& work);

// Whether ShareWork can use a second thread on this machine.
bool WorkCanBeShared();

} // namespace vantiq::engine
