/*
 * Two threads write 5000 numbered values each to one shared variable while a mailbox reader
 * collects the snapshots, and the test checks that none is lost, repeated or out of its writer's
 * order. The notifier's callback posts each notification, and HandleMessage copies its value into
 * a locked vector and frees it. The test thread waits for the full count, then walks a copy of
 * that vector. A live-instance count taken before and after shows whether copies leaked.
 */
#include "CAsyncSnaphsotNotifier.h"
#include "CControl.h"
#include "CObserver.h"
#include "CThreadedMailBox.h"
#include "CVariable.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace VQL::InstrumentCatalogInterface;
using VQL::ThreadedMailbox::CThreadedMailBox;

namespace {

// One write: which writer and its sequence number. Counts live instances.
struct sWrite
{
    static std::atomic<int> s_Live;
    int Writer = -1;
    int Sequence = -1;

    sWrite() { ++s_Live; }
    sWrite(int writer, int sequence) : Writer(writer), Sequence(sequence) { ++s_Live; }
    sWrite(const sWrite& o) : Writer(o.Writer), Sequence(o.Sequence) { ++s_Live; }
    sWrite& operator=(const sWrite&) = default;
    ~sWrite() { --s_Live; }
};
std::atomic<int> sWrite::s_Live{0};

// A reader that receives snapshots of one variable on its own mailbox thread, the way the
// instrument manager does.
class CSnapshotReader : public CThreadedMailBox<CAsyncNotification*>
{
public:
    explicit CSnapshotReader(CVariable<sWrite>& variable)
        : m_Observer(variable), m_Notifier([this](CAsyncNotification* n) { Post(n); })
    {
        // The mailbox starts first, so the subscription never posts to one that is not running.
        Start();
        m_Observer.Subscribe(&m_Notifier);
    }
    // Stopping is not left to the base destructor, which runs after the members used by
    // HandleMessage are gone.
    ~CSnapshotReader() { Stop(); }

    bool WaitForCount(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Signal.wait_for(lock, KVBTest::kTimeout, [&] { return m_Received.size() >= count; });
    }
    std::vector<sWrite> Received()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Received;
    }

protected:
    void HandleMessage(std::int32_t kind, CAsyncNotification** message) override
    {
        if (kind != kMessage)
            return;
        auto* notification = static_cast<CAsyncSnapshotNotification*>(*message);
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // A notification with another origin is freed but not recorded, so the wait would time
            // out.
            if (notification->Observer() == &m_Observer && notification->Notifier() == &m_Notifier)
                m_Received.push_back(notification->SnapshotAs<sWrite>());
            m_Signal.notify_all();
        }
        delete notification;
    }
    // Messages dropped without handling are owned here too; leaking one would leave s_Live above
    // the baseline.
    void DiscardMessage(CAsyncNotification*& message) override { delete message; }

private:
    CObserver<sWrite> m_Observer;
    CAsyncSnaphsotNotifier m_Notifier;
    std::mutex m_Lock;
    std::condition_variable m_Signal;
    std::vector<sWrite> m_Received;
};

} // namespace

TEST(SnapshotConcurrency, TwoWritersEveryValueArrivesOnceInEachWritersOrder)
{
    constexpr int kWrites = 5000;
    const int baseline = sWrite::s_Live;
    {
        CVariable<sWrite> variable;
        CSnapshotReader reader(variable);
        KVBTest::CLatch go(1);
        std::vector<std::thread> writers;
        for (int w = 0; w < 2; ++w)
            writers.emplace_back([&variable, &go, w] {
                CControl<sWrite> control(variable);
                go.Wait();
                for (int i = 0; i < kWrites; ++i)
                    control.Set(sWrite(w, i));
            });
        go.CountDown();
        // Joined before the first ASSERT, which returns on failure: destroying a joinable
        // std::thread ends the process.
        for (auto& t : writers)
            t.join();

        ASSERT_TRUE(reader.WaitForCount(2 * kWrites));
        const std::vector<sWrite> received = reader.Received();
        // The wait also accepts a larger count, so duplicates are caught here.
        ASSERT_EQ(received.size(), static_cast<std::size_t>(2 * kWrites));
        // Holds the sequence number due from each writer. Receiving (0,0), (1,0), (0,1) gives {2,
        // 1}; a second (0,1) then fails, because 2 is due.
        int next[2] = {0, 0};
        for (const sWrite& write : received)
        {
            ASSERT_TRUE(write.Writer == 0 || write.Writer == 1);
            ASSERT_EQ(write.Sequence, next[write.Writer]) << "writer " << write.Writer;
            ++next[write.Writer];
        }
        EXPECT_EQ(next[0], kWrites);
        EXPECT_EQ(next[1], kWrites);
    }
    // Every snapshot was freed, and none twice.
    EXPECT_EQ(sWrite::s_Live, baseline);
}
