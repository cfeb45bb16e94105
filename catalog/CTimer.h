#pragma once

#include "CSemaphore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace VQL {
namespace ThreadedMailbox {

// A thread that calls a function once after a delay or periodically. Each period starts when the
// previous call has returned (no catching up). The callback runs outside every lock of the timer.
class CTimer
{
public:
    using Callback = std::function<void()>;

    // Raises std::invalid_argument for an empty callback.
    explicit CTimer(Callback callback);
    // Stops the timer first.
    virtual ~CTimer();

    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // Starts the timer thread to call the callback once after periodMs milliseconds (0 or less:
    // at once). False, changing nothing, while a timer thread exists; after a one-shot call has
    // run the thread still counts until Stop. Any thread but the callback's.
    bool StartOneShot(std::int64_t periodMs);
    // As StartOneShot, but calls the callback every periodMs milliseconds until Stop.
    bool StartPeriodic(std::int64_t periodMs);

    // Ends the timer thread (a pending call is not made) and waits for it; the timer may then be
    // started again. Does nothing without a thread. Any thread but the callback's: there it
    // raises std::system_error (resource_deadlock_would_occur).
    void Stop();

private:
    bool l_Start(std::int64_t periodMs, bool oneShot);
    void ThreadLoop();

    std::thread m_Thread;
    std::atomic<std::thread::id> m_ThreadId{std::thread::id()};
    std::mutex m_StartStopLock;
    std::int64_t m_PeriodMs = 0;
    bool m_OneShot = false;
    CSemaphore m_StopRequests;
    Callback m_Callback;
};

} // namespace ThreadedMailbox
} // namespace VQL
