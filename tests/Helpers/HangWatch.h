#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

// Watches a thread from a thread of its own: a call that never returns stops
// every beat() of the watched thread, and nothing on that thread could tell
// any more. Once `bound` has passed since the last beat, `onHang` runs on the
// watching thread; the process ends there (it aborts should `onHang` return).
class HangWatch
{
public:
    using Clock = std::chrono::steady_clock;

    HangWatch(std::chrono::milliseconds bound, std::function<void()> onHang)
        : m_onHang(std::move(onHang))
        , m_lastBeat(Clock::now().time_since_epoch().count())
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
    void beat() { m_lastBeat = Clock::now().time_since_epoch().count(); }

    // Every thread's stack, from gdb where it is installed: what the watched
    // thread waits in.
    static void printStacks()
    {
        const std::string command
            = "gdb -p " + std::to_string(::getpid()) + " -batch -ex 'thread apply all bt' 1>&2 2>/dev/null";
        std::fflush(nullptr);
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "(no stacks: gdb could not attach)\n");
    }

private:
    void watch(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, bound / 10, [this] { return m_done; })) {
            const Clock::time_point last {Clock::duration(m_lastBeat.load())};
            if (Clock::now() - last > bound) {
                m_onHang();
                std::fflush(nullptr);
                std::abort();
            }
        }
    }

    std::function<void()> m_onHang;
    std::atomic<Clock::rep> m_lastBeat;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};
