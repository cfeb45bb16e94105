#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Waiting helpers for the catalog tests: every wait has a time-out so a fault fails the test
// instead of hanging it.
namespace KVBTest {

constexpr std::chrono::seconds kTimeout(10);

// Counts down to zero; waiters return when it reaches zero or the time-out passes.
class CLatch
{
public:
    explicit CLatch(int count) : m_Count(count) {}

    void CountDown()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Count > 0 && --m_Count == 0)
            m_Signal.notify_all();
    }

    bool Wait(std::chrono::milliseconds timeout = kTimeout)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Signal.wait_for(lock, timeout, [this] { return m_Count == 0; });
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Signal;
    int m_Count;
};

} // namespace KVBTest
