#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace VQL {
namespace ThreadedMailbox {

// Counting semaphore of the mailbox and the timer. Every operation may be called from any thread.
class CSemaphore
{
public:
    CSemaphore() = default;
    CSemaphore(const CSemaphore&) = delete;
    CSemaphore& operator=(const CSemaphore&) = delete;

    // Adds one to the count and wakes one waiter.
    void Release();
    // Waits until the count is above 0, then takes one.
    void Acquire();
    // Takes one if the count is above 0; never waits.
    bool TryAcquire();
    // Waits until the count is above 0 or the deadline has passed; true when one was taken.
    bool TryAcquireUntil(std::chrono::steady_clock::time_point deadline);
    // Sets the count to 0.
    void Reset();
    // The count at the moment of the call.
    std::int32_t Count() const;

private:
    mutable std::mutex m_Lock;
    std::condition_variable m_Signal;
    std::int32_t m_Count = 0;
};

} // namespace ThreadedMailbox
} // namespace VQL
