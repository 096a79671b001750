// The player's bounded queues: the per-stream packet queue and the event ring.
#pragma once

#include "engine/av/ffmpeg_ptr.h"
#include "media/player/player_types.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace vantiq::media {

// Packets of one stream, from the read thread to that stream's decoder. The queue itself is
// unbounded; the read thread keeps the total under its limits (it sleeps instead of reading).
// A flush entry tells the decoder to flush its buffers (queued at open and after every seek);
// an empty entry (no packet) tells it to release its last pictures at the end of the input.
// Every flush starts a new serial: packets carry the serial under which they were queued, so
// that a decoder can tell data of before a seek from data after it.
class TPacketQueue {
public:
    static constexpr int kPacketOverhead = 72; // counted per packet besides its payload

    enum TKind { pkData, pkFlush, pkEnd };
    struct TEntry {
        ff::PacketPtr Packet; // null for pkFlush and pkEnd
        TKind Kind = pkData;
        int Serial = 0;
    };

    // Clears the abort mark and queues a flush entry.
    void Start();
    // Takes the packet (its data made reference-counted); false when aborted.
    bool Put(ff::PacketPtr packet);
    bool PutFlush();
    bool PutEnd();
    // 1 = got an entry, 0 = empty (only when not blocking), -1 = aborted.
    int Get(TEntry& entry, bool block);
    // Frees every queued packet and zeroes the counters.
    void Flush();
    // Makes every Get return -1 at once, now and until Start.
    void Abort();

    int Count() const;
    std::int64_t Size() const;
    bool Aborted() const;
    // The serial of the newest flush.
    int Serial() const;

private:
    bool PutEntry(TEntry entry);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<TEntry> m_entries; // guarded by m_lock
    int m_count = 0;              // guarded by m_lock
    std::int64_t m_size = 0;      // guarded by m_lock
    bool m_abort = true;          // guarded by m_lock
    int m_serial = 0;             // guarded by m_lock
};

// Events from the player to the application: 10 slots. A post of the same kind as the newest
// entry overwrites it; a post into a full ring drops the oldest entry.
class TEventRing {
public:
    static constexpr int kCapacity = 10;
    enum TKind { ekPosition = 1, ekState = 2, ekTerminate = 3 };
    struct TEvent {
        TKind Kind = ekPosition;
        TPlayState State = psPlay;
        std::int64_t Position = 0;
    };

    void Post(const TEvent& event);
    // Waits up to timeoutMs for an entry; false when none came.
    bool Take(TEvent& event, int timeoutMs);
    bool Empty() const;
    int Count() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_notEmpty;
    std::deque<TEvent> m_events; // guarded by m_lock
};

} // namespace vantiq::media
