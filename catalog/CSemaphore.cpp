/*
 * Each change to the count happens under m_Lock, so testing it and taking one are a single step.
 */
#include "CSemaphore.h"

namespace VQL {
namespace ThreadedMailbox {

void CSemaphore::Release()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_Count;
    m_Signal.notify_one();
}

void CSemaphore::Acquire()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    // Rechecked after every wake, which may be spurious or come after another thread took the
    // count.
    m_Signal.wait(lock, [this] { return m_Count > 0; });
    --m_Count;
}

bool CSemaphore::TryAcquire()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Count <= 0)
        return false;
    --m_Count;
    return true;
}

bool CSemaphore::TryAcquireUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    // With the deadline already past, a count above 0 is still taken.
    if (!m_Signal.wait_until(lock, deadline, [this] { return m_Count > 0; }))
        return false;
    --m_Count;
    return true;
}

void CSemaphore::Reset()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Waiters sleep on; no wake is needed.
    m_Count = 0;
}

std::int32_t CSemaphore::Count() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Count;
}

} // namespace ThreadedMailbox
} // namespace VQL
