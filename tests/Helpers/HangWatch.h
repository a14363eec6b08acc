#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

// Watches a thread from a thread of its own: a call that never returns stops
// every beat() of the watched thread, and nothing on that thread could tell
// any more. After `bound` without a beat, `onHang` runs on the watching
// thread; the process ends there (it aborts should `onHang` return).
class HangWatch
{
public:
    HangWatch(std::chrono::seconds bound, std::function<void()> onHang)
        : m_onHang(std::move(onHang))
        , m_thread([this, bound] { watch(bound); })
    { }
    ~HangWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void beat() { ++m_beats; }

private:
    void watch(std::chrono::seconds bound)
    {
        std::unique_lock lock(m_mutex);
        quint64 seen = m_beats;
        while (!m_wake.wait_for(lock, bound, [this] { return m_done; })) {
            if (m_beats == seen) {
                m_onHang();
                std::fflush(nullptr);
                std::abort();
            }
            seen = m_beats;
        }
    }

    std::function<void()> m_onHang;
    std::atomic<quint64> m_beats = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};
