#include "engine/picture/shared_worker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace vantiq::engine {

namespace {

struct TPass {
    const std::function<void(int)>* Work = nullptr;
    int Chunks = 0;
    std::atomic<int> Next{0}; // next chunk to take
    void TakeChunks() {
        for (int i = Next.fetch_add(1); i < Chunks; i = Next.fetch_add(1))
            (*Work)(i);
    }
};

// A thread that helps with one pass at a time; the caller withdraws a pass the helper has not
// picked up by the time the caller took the last chunk. Made on first use and never destroyed
// (the thread waits for work for the program's life).
class THelper {
public:
    static THelper* Instance() {
        static THelper* helper = Make();
        return helper;
    }

    void Run(TPass& pass) {
        bool posted = false;
        {
            std::lock_guard guard(m_lock);
            if (!m_posted && !m_working) {
                m_posted = &pass;
                posted = true;
            }
        }
        if (posted)
            m_wake.notify_one();
        pass.TakeChunks();
        if (!posted)
            return;
        std::unique_lock lock(m_lock);
        if (m_posted == &pass)
            m_posted = nullptr; // the helper never came
        m_done.wait(lock, [&] { return m_working != &pass; });
    }

private:
    static THelper* Make() {
        auto* helper = new THelper;
        try {
            std::thread(&THelper::Loop, helper).detach();
        } catch (const std::system_error&) {
            delete helper;
            return nullptr;
        }
        return helper;
    }

    void Loop() {
        for (;;) {
            TPass* pass;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [&] { return m_posted != nullptr; });
                pass = m_working = m_posted;
                m_posted = nullptr;
            }
            pass->TakeChunks();
            {
                std::lock_guard guard(m_lock);
                m_working = nullptr;
            }
            m_done.notify_all();
        }
    }

    std::mutex m_lock; // guards m_posted and m_working
    std::condition_variable m_wake;
    std::condition_variable m_done;
    TPass* m_posted = nullptr;  // guarded by m_lock: a pass offered to the helper
    TPass* m_working = nullptr; // guarded by m_lock: the pass the helper is in
};

THelper* Helper() {
    static const unsigned cores = std::thread::hardware_concurrency();
    return cores >= 2 ? THelper::Instance() : nullptr;
}

} // namespace

bool WorkCanBeShared() {
    return Helper() != nullptr;
}

void ShareWork(int chunks, const std::function<void(int)>& work) {
    THelper* helper = chunks > 1 ? Helper() : nullptr;
    if (!helper) {
        for (int i = 0; i < chunks; ++i)
            work(i);
        return;
    }
    TPass pass;
    pass.Work = &work;
    pass.Chunks = chunks;
    helper->Run(pass);
}

void ShareRows(int width, int height, int chunkRows, const std::function<void(int, int)>& work) {
    constexpr std::int64_t kSharedPixels = 256 * 1024;
    if (std::int64_t(width) * height < kSharedPixels || chunkRows <= 0) {
        work(0, height);
        return;
    }
    ShareWork((height + chunkRows - 1) / chunkRows, [&](int chunk) {
        work(chunk * chunkRows, std::min(height, (chunk + 1) * chunkRows));
    });
}

} // namespace vantiq::engine
