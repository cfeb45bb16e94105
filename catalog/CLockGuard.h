#pragma once

namespace VQL {
namespace Synchronization {

// Scoped lock over a std::mutex or std::recursive_mutex (not owned). Belongs to the thread that
// created it. A failing lock or unlock raises std::system_error from the platform.
template <typename T>
class CLockGuard
{
public:
    // Locks the mutex, waiting as long as needed.
    explicit CLockGuard(T* mutex) : m_Mutex(mutex) { m_Mutex->lock(); }
    virtual ~CLockGuard() { m_Mutex->unlock(); }

    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    T* const m_Mutex;
};

} // namespace Synchronization
} // namespace VQL
