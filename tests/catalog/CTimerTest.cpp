/*
 * Measures when CTimer runs its callback: a one-shot after its delay, a periodic one a full period
 * after the previous call has returned, and not at all when Stop ends the wait. The callback runs
 * on the timer's own thread and writes time stamps into a CCallLog, which the test thread waits on
 * and reads. What a callback uses is declared before the timer, so the timer is destroyed first
 * and the callback cannot outlive its data.
 */
#include "CTimer.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

using VQL::ThreadedMailbox::CTimer;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Records the start and end time of each callback run.
class CCallLog
{
public:
    void Enter()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Starts.push_back(Clock::now());
    }
    void Leave()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Ends.push_back(Clock::now());
        m_Signal.notify_all();
    }
    bool WaitForCalls(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        // Counts finished runs, so n ends imply at least n starts.
        return m_Signal.wait_for(lock, KVBTest::kTimeout, [&] { return m_Ends.size() >= n; });
    }
    std::vector<Clock::time_point> Starts()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Starts;
    }
    std::vector<Clock::time_point> Ends()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Ends;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Signal;
    std::vector<Clock::time_point> m_Starts, m_Ends;
};

long long Ms(Clock::duration d)
{
    // duration_cast cuts off the fraction: 59.9 ms becomes 59 and fails a check for at least 60.
    return std::chrono::duration_cast<milliseconds>(d).count();
}

} // namespace

TEST(CTimer, RefusesAnEmptyCallback)
{
    // The braces matter: with parentheses this would declare a function named timer.
    EXPECT_THROW(CTimer timer{CTimer::Callback()}, std::invalid_argument);
}

TEST(CTimer, OneShotCallsOnceAfterTheDelay)
{
    CCallLog log;
    CTimer timer([&] {
        log.Enter();
        log.Leave();
    });
    // Taken before the start, so the measured time cannot come out shorter than the delay itself.
    const auto started = Clock::now();
    ASSERT_TRUE(timer.StartOneShot(60));
    ASSERT_TRUE(log.WaitForCalls(1));
    EXPECT_GE(Ms(log.Starts()[0] - started), 60);

    // The ended one-shot thread still counts until Stop; Stop returns at once and allows a new start.
    EXPECT_FALSE(timer.StartOneShot(0));
    const auto stopCalled = Clock::now();
    timer.Stop();
    EXPECT_LT(Ms(Clock::now() - stopCalled), 1000);
    ASSERT_TRUE(timer.StartOneShot(0));
    ASSERT_TRUE(log.WaitForCalls(2));
    timer.Stop();
    EXPECT_EQ(log.Ends().size(), 2u);
}

TEST(CTimer, PeriodicCallsAreSpacedByThePeriod)
{
    constexpr int kPeriod = 30;
    constexpr std::size_t kCalls = 6;
    CCallLog log;
    CTimer timer([&] {
        log.Enter();
        log.Leave();
    });
    const auto started = Clock::now();
    ASSERT_TRUE(timer.StartPeriodic(kPeriod));
    EXPECT_FALSE(timer.StartPeriodic(kPeriod));  // already running: nothing changes
    ASSERT_TRUE(log.WaitForCalls(kCalls));
    // More than six calls may have been logged by now; the checks cover the first six.
    timer.Stop();

    const auto starts = log.Starts();
    const auto ends = log.Ends();
    EXPECT_GE(Ms(starts[0] - started), kPeriod);
    for (std::size_t i = 1; i < kCalls; ++i)
    {
        // Each period starts when the previous call has returned; generous upper bound for
        // loaded or sanitised runs.
        EXPECT_GE(Ms(starts[i] - ends[i - 1]), kPeriod);
        EXPECT_LT(Ms(starts[i] - ends[i - 1]), kPeriod + 500);
    }
}

TEST(CTimer, ASlowCallbackIsFollowedByAFullPeriod)
{
    // Each call lasts 40 ms, twice the period. The next one must still begin 20 ms after it ends,
    // so starts lie at least 60 ms apart.
    constexpr int kPeriod = 20;
    CCallLog log;
    CTimer timer([&] {
        log.Enter();
        // The slowness under test: the callback outlasts the period.
        std::this_thread::sleep_for(milliseconds(2 * kPeriod));
        log.Leave();
    });
    ASSERT_TRUE(timer.StartPeriodic(kPeriod));
    ASSERT_TRUE(log.WaitForCalls(3));
    timer.Stop();
    const auto starts = log.Starts();
    const auto ends = log.Ends();
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_GE(Ms(starts[i] - ends[i - 1]), kPeriod);
}

TEST(CTimer, StopEndsAWaitingTimerPromptlyWithoutACall)
{
    std::atomic<int> calls{0};
    CTimer timer([&] { ++calls; });
    // With a period of a minute, only a wait that Stop interrupts can end within the second
    // allowed below.
    ASSERT_TRUE(timer.StartPeriodic(60000));
    const auto stopCalled = Clock::now();
    timer.Stop();
    EXPECT_LT(Ms(Clock::now() - stopCalled), 1000);
    EXPECT_EQ(calls.load(), 0);
    // Restartable after Stop.
    ASSERT_TRUE(timer.StartOneShot(60000));
    timer.Stop();
    EXPECT_EQ(calls.load(), 0);
}

TEST(CTimer, StopOfATimerThatNeverRanDoesNothing)
{
    CTimer timer([] {});
    timer.Stop();
    timer.Stop();
    EXPECT_TRUE(timer.StartOneShot(0));
}

TEST(CTimer, StopFromTheCallbackIsRefused)
{
    KVBTest::CLatch called(1);
    bool refused = false;
    CTimer* self = nullptr;
    CTimer timer([&] {
        try
        {
            self->Stop();
        }
        catch (const std::system_error& e)
        {
            // std::thread::join reports this error when a thread tries to join itself.
            refused = e.code() == std::errc::resource_deadlock_would_occur;
        }
        called.CountDown();
    });
    // Has to be set before the start, as the callback follows this pointer.
    self = &timer;
    ASSERT_TRUE(timer.StartOneShot(0));
    ASSERT_TRUE(called.Wait());
    timer.Stop();
    EXPECT_TRUE(refused);
}

TEST(CTimer, DestructionStopsARunningTimer)
{
    std::atomic<int> calls{0};
    {
        CTimer timer([&] { ++calls; });
        ASSERT_TRUE(timer.StartPeriodic(60000));
    }
    EXPECT_EQ(calls.load(), 0);
}
