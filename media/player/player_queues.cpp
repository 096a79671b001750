/*
 * Two thread-safe queues, each guarded by its own mutex. TPacketQueue carries entries from a
 * producer thread to a consumer thread. Start clears the abort mark and queues a flush. Put,
 * PutFlush and PutEnd all go through PutEntry, which stamps each entry with the current serial and
 * keeps the count and byte size in step. Get pops entries, waiting on the condition variable when
 * asked to block, and Abort wakes every waiter. TEventRing holds at most kCapacity events, merges
 * a repeat of the newest kind, and Take waits with a timeout.
 */
#include "media/player/player_queues.h"

namespace vantiq::media {

void TPacketQueue::Start() {
    {
        std::lock_guard guard(m_lock);
        m_abort = false;
    }
    // The flush is queued only after the abort mark is cleared, because PutEntry refuses every
    // entry while m_abort is set, and m_abort starts out true.
    PutFlush();
}

bool TPacketQueue::Put(ff::PacketPtr packet) {
    if (!packet)
        return false;
    // av_read_frame hands out reference-counted packets: the queue keeps them as they are.
    TEntry entry;
    entry.Packet = std::move(packet);
    entry.Kind = pkData;
    return PutEntry(std::move(entry));
}

bool TPacketQueue::PutFlush() {
    TEntry entry;
    entry.Kind = pkFlush;
    return PutEntry(std::move(entry));
}

bool TPacketQueue::PutEnd() {
    TEntry entry;
    entry.Kind = pkEnd;
    return PutEntry(std::move(entry));
}

bool TPacketQueue::PutEntry(TEntry entry) {
    std::lock_guard guard(m_lock);
    if (m_abort)
        return false;
    // The serial is raised before it is stamped, so the flush entry and all later data carry the
    // new value: with m_serial at 3, the flush and the packets after it get 4.
    if (entry.Kind == pkFlush)
        ++m_serial;
    entry.Serial = m_serial;
    ++m_count;
    // A flush or end entry has no packet and counts only kPacketOverhead (72 bytes). A 1000-byte
    // packet counts 1072.
    m_size += (entry.Packet ? entry.Packet->size : 0) + kPacketOverhead;
    m_entries.push_back(std::move(entry));
    m_changed.notify_one();
    return true;
}

int TPacketQueue::Get(TEntry& entry, bool block) {
    std::unique_lock guard(m_lock);
    for (;;) {
        // Abort wins over queued entries: once aborted, Get returns -1 even while entries remain.
        if (m_abort)
            return -1;
        if (!m_entries.empty()) {
            entry = std::move(m_entries.front());
            m_entries.pop_front();
            --m_count;
            // This subtracts exactly what PutEntry added, so Size comes back to 0 when the queue
            // drains.
            m_size -= (entry.Packet ? entry.Packet->size : 0) + kPacketOverhead;
            return 1;
        }
        if (!block)
            return 0;
        // After each wake-up the loop checks abort and emptiness again, which also covers spurious
        // wake-ups.
        m_changed.wait(guard);
    }
}

void TPacketQueue::Flush() {
    std::deque<TEntry> dropped;
    {
        std::lock_guard guard(m_lock);
        // Flush leaves m_serial and m_abort as they are. The swapped-out entries are destroyed
        // when dropped goes out of scope.
        dropped.swap(m_entries);
        m_count = 0;
        m_size = 0;
    }
    // The packets are freed outside the lock.
}

void TPacketQueue::Abort() {
    std::lock_guard guard(m_lock);
    m_abort = true;
    m_changed.notify_all();
}

int TPacketQueue::Count() const {
    std::lock_guard guard(m_lock);
    return m_count;
}

std::int64_t TPacketQueue::Size() const {
    std::lock_guard guard(m_lock);
    return m_size;
}

bool TPacketQueue::Aborted() const {
    std::lock_guard guard(m_lock);
    return m_abort;
}

int TPacketQueue::Serial() const {
    std::lock_guard guard(m_lock);
    return m_serial;
}

void TEventRing::Post(const TEvent& event) {
    std::lock_guard guard(m_lock);
    // Consecutive posts of one kind collapse into one entry, so two position posts in a row leave
    // only the later position.
    if (!m_events.empty() && m_events.back().Kind == event.Kind) {
        m_events.back() = event;
    } else {
        if (static_cast<int>(m_events.size()) >= kCapacity)
            m_events.pop_front();
        m_events.push_back(event);
    }
    m_notEmpty.notify_all();
}

bool TEventRing::Take(TEvent& event, int timeoutMs) {
    std::unique_lock guard(m_lock);
    // With a predicate, wait_for returns false only when the timeout passes and the ring is still
    // empty.
    if (!m_notEmpty.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [this] { return !m_events.empty(); }))
        return false;
    event = m_events.front();
    m_events.pop_front();
    return true;
}

bool TEventRing::Empty() const {
    std::lock_guard guard(m_lock);
    return m_events.empty();
}

int TEventRing::Count() const {
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_events.size());
}

} // namespace vantiq::media
