#include "CTimer.h"

#include <chrono>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace VQL {
namespace ThreadedMailbox {

CTimer::CTimer(Callback callback) : m_Callback(std::move(callback))
{
    if (!m_Callback)
        throw std::invalid_argument("VQL::ThreadedMailbox::CTimer: empty callback");
}

CTimer::~CTimer()
{
    Stop();
}

bool CTimer::StartOneShot(std::int64_t periodMs)
{
    return l_Start(periodMs, true);
}

bool CTimer::StartPeriodic(std::int64_t periodMs)
{
    return l_Start(periodMs, false);
}

bool CTimer::l_Start(std::int64_t periodMs, bool oneShot)
{
    std::lock_guard<std::mutex> lock(m_StartStopLock);
    if (m_Thread.joinable())
        return false;
    m_OneShot = oneShot;
    m_PeriodMs = periodMs;
    m_StopRequests.Reset();
    m_Thread = std::thread(&CTimer::ThreadLoop, this);
    m_ThreadId.store(m_Thread.get_id());
    return true;
}

void CTimer::Stop()
{
    // The callback waiting for the start/stop lock while another Stop holds it and waits for
    // the callback would hang both; refuse at once instead.
    if (m_ThreadId.load() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                "VQL::ThreadedMailbox::CTimer::Stop called from the timer's callback");
    std::lock_guard<std::mutex> lock(m_StartStopLock);
    if (!m_Thread.joinable())
        return;
    if (m_Thread.get_id() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                "VQL::ThreadedMailbox::CTimer::Stop called from the timer's callback");
    m_StopRequests.Release();
    m_Thread.join();
    m_Thread = std::thread();
    m_ThreadId.store(std::thread::id());
}

void CTimer::ThreadLoop()
{
    // Published here as well as by the start operation, so that a callback calling Stop always
    // sees its own thread, however early it runs.
    m_ThreadId.store(std::this_thread::get_id());
    // Period and mode are written before the thread starts and not changed while it runs.
    const std::chrono::milliseconds period(m_PeriodMs);
    for (;;)
    {
        if (m_StopRequests.TryAcquire())
            return;
        const auto deadline = std::chrono::steady_clock::now() + period;
        if (m_StopRequests.TryAcquireUntil(deadline))
            return;
        m_Callback();
        if (m_OneShot)
            return;
    }
}

} // namespace ThreadedMailbox
} // namespace VQL
