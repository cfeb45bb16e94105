/*
 * Drives CThreadedMailBox through its life cycle: posting, starting, stopping from outside, from
 * inside and from several threads at once, and restarting. CRecordingMailBox logs what the mailbox
 * passes to its overrides, and the tests compare that log with the messages posted. In these tests
 * a posted message ends either in HandleMessage or in DiscardMessage, and a run closes with one
 * kQuit call. Latches bring the threads into the order a case needs, without sleeps. A second
 * mailbox carries heap notifications and shows that discarding frees them.
 */
#include "CAsyncDynamicNotification.h"
#include "CAsyncSnaphsotNotifier.h"
#include "CObserver.h"
#include "CThreadedMailBox.h"
#include "CVariable.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using VQL::ThreadedMailbox::CThreadedMailBox;

namespace {

struct sMsg
{
    // Posted messages count from 0, so -1 shows a call that came without a message.
    int Producer = -1;
    int Sequence = -1;
};

// Records every call of the handler; an optional hook runs inside the handler.
class CRecordingMailBox : public CThreadedMailBox<sMsg>
{
public:
    struct sCall
    {
        std::int32_t Kind;
        sMsg Message;
    };

    // The thread has to end here: once this body is left, the members it writes to and the
    // overrides it calls are gone.
    ~CRecordingMailBox() { Stop(); }

    // Called on the mailbox thread without m_Lock, so it may be assigned only while that thread is
    // not running, before Start or after Stop.
    std::function<void(std::int32_t, sMsg*)> OnMessage;

    // Returns false when the condition does not hold within kTimeout. The condition runs with
    // m_Lock held, so it must use the vector it is given; calling Calls() from it would lock the
    // same mutex twice. New calls and reported failures wake the wait, discarded messages do not.
    bool WaitFor(std::function<bool(const std::vector<sCall>&)> condition)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Signal.wait_for(lock, KVBTest::kTimeout, [&] { return condition(m_Calls); });
    }
    // Hands out a copy made under the lock, so a test can walk through it while the thread still
    // adds calls.
    std::vector<sCall> Calls()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Calls;
    }
    std::vector<sMsg> Discarded()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Discarded;
    }
    std::vector<std::string> Failures()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Failures;
    }

protected:
    void HandleMessage(std::int32_t kind, sMsg* message) override
    {
        {
            // The call is logged before the hook runs, so it counts even if the hook throws. The
            // lock ends with this block because a hook may block or call Stop while the test
            // thread reads the log.
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Calls.push_back({kind, message ? *message : sMsg()});
            m_Signal.notify_all();
        }
        if (OnMessage)
            OnMessage(kind, message);
    }
    void DiscardMessage(sMsg& message) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Discarded.push_back(message);
    }
    void ReportHandlerFailure(const std::string& what) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Failures.push_back(what);
        m_Signal.notify_all();
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Signal;
    std::vector<sCall> m_Calls;
    std::vector<sMsg> m_Discarded;
    std::vector<std::string> m_Failures;
};

int CountKind(const std::vector<CRecordingMailBox::sCall>& calls, std::int32_t kind)
{
    int n = 0;
    for (const auto& c : calls)
        n += c.Kind == kind;
    return n;
}

} // namespace

TEST(CThreadedMailBox, SeveralProducersKeepTheirOrderAndStopDeliversEverythingThenQuitOnce)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 2000;
    CRecordingMailBox mailbox;
    mailbox.Start();
    // Holds the producers back until all four exist, so that their posts can interleave.
    KVBTest::CLatch go(1);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            go.Wait();
            for (int i = 0; i < kPerProducer; ++i)
                mailbox.Post({p, i});
        });
    go.CountDown();
    for (auto& t : producers)
        t.join();
    // The producers are joined first, so nothing can land behind the quit element; the expected
    // count is 4 * 2000 + 1 = 8001 calls.
    mailbox.Stop();

    const auto calls = mailbox.Calls();
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(kProducers * kPerProducer + 1));
    EXPECT_EQ(calls.back().Kind, CRecordingMailBox::kQuit);
    // Only the order within one producer is fixed. next[p] is the sequence expected from p: after
    // (0,0), (1,0), (0,1) it is {2, 1, 0, 0}, and the next message of producer 0 must carry 2.
    std::vector<int> next(kProducers, 0);
    for (std::size_t i = 0; i + 1 < calls.size(); ++i)
    {
        ASSERT_EQ(calls[i].Kind, CRecordingMailBox::kMessage);
        const sMsg& m = calls[i].Message;
        ASSERT_EQ(m.Sequence, next[m.Producer]++);
    }
    EXPECT_TRUE(mailbox.Discarded().empty());
}

TEST(CThreadedMailBox, MessagesPostedBeforeStartAreDiscardedThroughTheHook)
{
    CRecordingMailBox mailbox;
    mailbox.Post({0, 1});
    mailbox.Post({0, 2});
    // Start throws away what was queued before it, so messages 1 and 2 reach DiscardMessage and
    // only 3 reaches the handler.
    mailbox.Start();
    mailbox.Post({0, 3});
    mailbox.Stop();

    const auto discarded = mailbox.Discarded();
    ASSERT_EQ(discarded.size(), 2u);
    EXPECT_EQ(discarded[0].Sequence, 1);
    EXPECT_EQ(discarded[1].Sequence, 2);
    const auto calls = mailbox.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Message.Sequence, 3);
    EXPECT_EQ(calls[1].Kind, CRecordingMailBox::kQuit);
}

TEST(CThreadedMailBox, StopFromInsideTheHandlerEndsTheThreadAfterTheHandlerReturns)
{
    CRecordingMailBox mailbox;
    KVBTest::CLatch stoppedInside(1);
    mailbox.OnMessage = [&](std::int32_t kind, sMsg* m) {
        // The kind is tested first because the quit call may come without a message to
        // dereference.
        if (kind == CRecordingMailBox::kMessage && m->Sequence == 1)
        {
            mailbox.Stop();  // must not wait for itself
            EXPECT_TRUE(mailbox.IsStopRequested());
            stoppedInside.CountDown();
        }
    };
    mailbox.Start();
    mailbox.Post({0, 1});
    ASSERT_TRUE(stoppedInside.Wait());
    ASSERT_TRUE(mailbox.WaitFor([](const auto& calls) { return CountKind(calls, CRecordingMailBox::kQuit) == 1; }));

    // The thread has ended; a later Stop from another thread joins it, and the mailbox restarts.
    mailbox.Stop();
    mailbox.OnMessage = nullptr;
    mailbox.Start();
    EXPECT_FALSE(mailbox.IsStopRequested());
    mailbox.Post({0, 2});
    mailbox.Stop();
    const auto calls = mailbox.Calls();
    // Message 1, quit, message 2, quit: each run adds its own quit call.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].Message.Sequence, 2);
    EXPECT_EQ(calls[3].Kind, CRecordingMailBox::kQuit);
}

TEST(CThreadedMailBox, MessagesPostedAfterTheQuitElementAreDiscardedAtStop)
{
    CRecordingMailBox mailbox;
    mailbox.OnMessage = [&](std::int32_t kind, sMsg* m) {
        if (kind == CRecordingMailBox::kMessage && m->Sequence == 1)
        {
            mailbox.Stop();           // queues the quit element without waiting
            mailbox.Post({0, 2});     // lands behind it
        }
    };
    mailbox.Start();
    mailbox.Post({0, 1});
    ASSERT_TRUE(mailbox.WaitFor([](const auto& calls) { return CountKind(calls, CRecordingMailBox::kQuit) == 1; }));
    // The quit call has been made, yet message 2 is still queued: it is the Stop from outside that
    // discards it, not the ending thread.
    EXPECT_TRUE(mailbox.Discarded().empty());
    mailbox.Stop();

    const auto calls = mailbox.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Message.Sequence, 1);
    EXPECT_EQ(calls[1].Kind, CRecordingMailBox::kQuit);
    const auto discarded = mailbox.Discarded();
    ASSERT_EQ(discarded.size(), 1u);
    EXPECT_EQ(discarded[0].Sequence, 2);
}

TEST(CThreadedMailBox, AnExceptionFromTheHandlerIsReportedAndTheThreadGoesOn)
{
    CRecordingMailBox mailbox;
    mailbox.OnMessage = [](std::int32_t kind, sMsg* m) {
        // A std::exception is reported with its what() text; the int thrown for message 2 has none
        // and gives the fixed text.
        if (kind == CRecordingMailBox::kMessage && m->Sequence == 1)
            throw std::runtime_error("handler failed");
        if (kind == CRecordingMailBox::kMessage && m->Sequence == 2)
            throw 17;
    };
    mailbox.Start();
    mailbox.Post({0, 1});
    mailbox.Post({0, 2});
    mailbox.Post({0, 3});
    mailbox.Stop();

    const auto calls = mailbox.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].Message.Sequence, 3);
    EXPECT_EQ(mailbox.Failures(), (std::vector<std::string>{"handler failed", "unknown exception"}));
}

TEST(CThreadedMailBox, ConcurrentStopsJoinOnceAndTheHandlerSeesOneQuit)
{
    for (int round = 0; round < 50; ++round)
    {
        CRecordingMailBox mailbox;
        mailbox.Start();
        mailbox.Post({0, 0});
        KVBTest::CLatch go(1);
        std::vector<std::thread> stoppers;
        for (int i = 0; i < 4; ++i)
            stoppers.emplace_back([&] {
                go.Wait();
                mailbox.Stop();
            });
        // All four stoppers are released together; the destructor then calls Stop a fifth time.
        go.CountDown();
        for (auto& t : stoppers)
            t.join();
        const auto calls = mailbox.Calls();
        ASSERT_EQ(CountKind(calls, CRecordingMailBox::kQuit), 1);
        ASSERT_EQ(CountKind(calls, CRecordingMailBox::kMessage), 1);
    }
}

TEST(CThreadedMailBox, StartOnARunningMailboxChangesNothing)
{
    CRecordingMailBox mailbox;
    KVBTest::CLatch inHandler(1), release(1);
    mailbox.OnMessage = [&](std::int32_t kind, sMsg*) {
        if (kind == CRecordingMailBox::kMessage)
        {
            inHandler.CountDown();
            release.Wait();
        }
    };
    mailbox.Start();
    mailbox.Post({0, 1});
    // The handler is now parked in message 1, so message 2 stays queued while Start is called
    // again.
    ASSERT_TRUE(inHandler.Wait());
    mailbox.Post({0, 2});
    mailbox.Start();  // must neither discard message 2 nor start a second thread
    release.CountDown();
    mailbox.Stop();
    EXPECT_EQ(CountKind(mailbox.Calls(), CRecordingMailBox::kMessage), 2);
    EXPECT_TRUE(mailbox.Discarded().empty());
}

TEST(CThreadedMailBox, StopOfAMailboxThatNeverRanReturnsAtOnce)
{
    CRecordingMailBox mailbox;
    mailbox.Post({0, 1});
    // No thread exists that could handle a quit, so only the waiting message is discarded and the
    // stop flag set.
    mailbox.Stop();
    EXPECT_TRUE(mailbox.Calls().empty());
    ASSERT_EQ(mailbox.Discarded().size(), 1u);
    EXPECT_TRUE(mailbox.IsStopRequested());
}

namespace {

// A mailbox whose messages carry snapshot notifications, the way the remote-box controller's do.
class CNotificationMailBox : public CThreadedMailBox<VQL::InstrumentCatalogInterface::CAsyncNotification*>
{
public:
    ~CNotificationMailBox() { Stop(); }

protected:
    void HandleMessage(std::int32_t kind, VQL::InstrumentCatalogInterface::CAsyncNotification** message) override
    {
        // The mailbox holds bare pointers, so a handled message is deleted here and a discarded
        // one in DiscardMessage. A quit call brings no notification to delete.
        if (kind == kMessage)
            delete *message;
    }
    void DiscardMessage(VQL::InstrumentCatalogInterface::CAsyncNotification*& message) override { delete message; }
};

struct sCounted
{
    static std::atomic<int> s_Live;
    sCounted() { ++s_Live; }
    // Copies count too, or their destructors would pull the count below the real number.
    sCounted(const sCounted&) { ++s_Live; }
    sCounted& operator=(const sCounted&) = default;
    ~sCounted() { --s_Live; }
};
std::atomic<int> sCounted::s_Live{0};

} // namespace

TEST(CThreadedMailBox, DiscardAtStartFreesTheNotifications)
{
    using namespace VQL::InstrumentCatalogInterface;
    const int baseline = sCounted::s_Live;
    {
        CVariable<sCounted> variable;
        CObserver<sCounted> observer(variable);  // outlives the mailbox, as the owner's observers do
        CNotificationMailBox mailbox;
        CAsyncSnaphsotNotifier notifier([&mailbox](CAsyncNotification* n) { mailbox.Post(n); });
        observer.Subscribe(&notifier);

        for (int i = 0; i < 5; ++i)
            variable.Set(sCounted());
        EXPECT_EQ(sCounted::s_Live - baseline, 6);  // value and five queued snapshots
        mailbox.Start();
        EXPECT_EQ(sCounted::s_Live - baseline, 1);
        mailbox.Stop();
    }
    EXPECT_EQ(sCounted::s_Live, baseline);
}

// A Start and a Stop racing on a stopped mailbox: Start must not discard the quit element that
// the concurrent Stop then waits for, or that Stop never returns.
TEST(CThreadedMailBox, ConcurrentStartAndStopNeverHang)
{
    for (int round = 0; round < 500; ++round)
    {
        // On the heap, so that a Stop that never returns can be left behind with it.
        struct sHeld
        {
            CRecordingMailBox Mailbox;
        };
        auto* held = new sHeld();
        CRecordingMailBox* mailbox = &held->Mailbox;
        KVBTest::CLatch go(1);
        KVBTest::CLatch stopped(1);
        std::thread starter([&] {
            go.Wait();
            mailbox->Start();
        });
        std::thread stopper([mailbox, &go, &stopped] {
            go.Wait();
            mailbox->Stop();
            stopped.CountDown();
        });
        go.CountDown();
        starter.join();
        if (!stopped.Wait(std::chrono::milliseconds(2000)))
        {
            // Nothing can free the stuck Stop: leave it and its mailbox behind.
            stopper.detach();
            FAIL() << "Stop did not return in round " << round;
        }
        stopper.join();
        // If Start came last the mailbox is still running; its destructor stops it.
        delete held;
    }
}
