/*
 * Checks the path of a write: CControl stores into a CVariable, which then goes through its
 * subscribed notifiers on the writer's thread, and each notifier passes a notification to its
 * hand-off function. The hand-off owns that notification and has to delete it. A dynamic
 * notification leads back to the observer and so to the present value, while a snapshot keeps the
 * value of its own write. Where a CCollector keeps the notifications, it is declared after the
 * observers, so they are freed while the observers still exist.
 */
#include "CAsyncDynamicNotifier.h"
#include "CAsyncSnaphsotNotifier.h"
#include "CControl.h"
#include "CObserver.h"
#include "CVariable.h"
#include "TestWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace VQL::InstrumentCatalogInterface;

namespace {

// A value type that counts its live instances, to see that snapshots are freed exactly once.
struct sCounted
{
    // Each constructor, the copying one included, adds one and the destructor takes one off;
    // assignment leaves the number of objects as it is.
    static std::atomic<int> s_Live;
    int Value = 0;

    sCounted() { ++s_Live; }
    explicit sCounted(int value) : Value(value) { ++s_Live; }
    sCounted(const sCounted& other) : Value(other.Value) { ++s_Live; }
    sCounted& operator=(const sCounted& other) = default;
    ~sCounted() { --s_Live; }
};
std::atomic<int> sCounted::s_Live{0};

// Keeps every notification handed off, in arrival order, and deletes them at the end.
class CCollector
{
public:
    void operator()(CAsyncNotification* notification)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The raw pointer becomes owned here, which is why the hand-off functions without a
        // collector delete it themselves.
        m_Received.emplace_back(notification);
    }
    // Not locked: to be used only when no write is under way that could append.
    std::vector<std::unique_ptr<CAsyncNotification>>& Received() { return m_Received; }

private:
    std::mutex m_Lock;
    std::vector<std::unique_ptr<CAsyncNotification>> m_Received;
};

// Runs f on another thread and fails instead of hanging when it does not finish in time.
template <typename F>
void RunWithTimeout(F f)
{
    auto done = std::async(std::launch::async, f);
    ASSERT_EQ(done.wait_for(KVBTest::kTimeout), std::future_status::ready) << "operation blocked";
    // Passes on an exception thrown by f, which would otherwise go unnoticed on the other thread.
    done.get();
}

} // namespace

TEST(CVariable, SetWithoutSubscribersOnlyStores)
{
    CVariable<int> variable(7);
    CControl<int> control(variable);
    CObserver<int> observer(variable);
    EXPECT_EQ(observer.Get(), 7);
    control.Set(42);
    EXPECT_EQ(observer.Get(), 42);
    int out = 0;
    variable.Get(out);
    EXPECT_EQ(out, 42);
}

TEST(CVariable, EveryWriteNotifiesAlsoAnUnchangedValue)
{
    CVariable<int> variable;
    CControl<int> control(variable);
    CObserver<int> observer(variable);
    CCollector collector;
    // std::function copies its target, and a collector with a mutex and unique_ptrs cannot be
    // copied; std::ref also lets the test see what was received.
    CAsyncSnaphsotNotifier notifier(std::ref(collector));
    observer.Subscribe(&notifier);

    // The second and third write change nothing, so a comparison with the old value before
    // notifying would show up here as fewer than three entries.
    for (int i = 0; i < 3; ++i)
        control.Set(5);

    ASSERT_EQ(collector.Received().size(), 3u);
    for (auto& n : collector.Received())
    {
        EXPECT_EQ(n->Notifier(), &notifier);
        EXPECT_EQ(n->Observer(), &observer);
        EXPECT_EQ(static_cast<CAsyncSnapshotNotification&>(*n).SnapshotAs<int>(), 5);
    }
}

TEST(CVariable, SameNotifierTwiceKeepsTheFirstObserver)
{
    CVariable<int> variable;
    CControl<int> control(variable);
    CObserver<int> first(variable);
    CObserver<int> second(variable);
    CCollector collector;
    CAsyncDynamicNotifier notifier(std::ref(collector));
    first.Subscribe(&notifier);
    // The notifier is the key of a subscription: this second one is ignored, so a write yields one
    // notification, for first.
    second.Subscribe(&notifier);

    control.Set(1);

    ASSERT_EQ(collector.Received().size(), 1u);
    EXPECT_EQ(collector.Received()[0]->Observer(), &first);
}

TEST(CVariable, TwoNotifiersAreCalledInAscendingKeyOrder)
{
    CVariable<int> variable;
    CControl<int> control(variable);
    CObserver<int> observer(variable);
    std::vector<CObserverNotifier_untyped*> order;
    std::unique_ptr<CAsyncDynamicNotifier> a, b;
    auto record = [&order](CAsyncNotification* n) {
        order.push_back(n->Notifier());
        delete n;
    };
    a.reset(new CAsyncDynamicNotifier(record));
    b.reset(new CAsyncDynamicNotifier(record));
    // Subscribe the higher address first so that the order cannot come from subscription order.
    CObserverNotifier_untyped* low = std::less<CObserverNotifier_untyped*>()(a.get(), b.get()) ? a.get() : b.get();
    // Two separate heap objects have no address order to rely on, so std::less decides which is
    // low; the built-in < gives no guaranteed result for unrelated pointers.
    CObserverNotifier_untyped* high = low == a.get() ? b.get() : a.get();
    observer.Subscribe(high);
    observer.Subscribe(low);

    control.Set(1);
    control.Set(2);

    // Each write runs through both notifiers before Set returns.
    EXPECT_EQ(order, (std::vector<CObserverNotifier_untyped*>{low, high, low, high}));
}

TEST(CVariable, DynamicNotificationsOfTwoQuickWritesBothReadTheLatestValue)
{
    CVariable<std::string> variable;
    CControl<std::string> control(variable);
    CObserver<std::string> observer(variable);
    CCollector collector;
    CAsyncDynamicNotifier notifier(std::ref(collector));
    observer.Subscribe(&notifier);

    control.Set("first");
    control.Set("second");

    // Two notifications arrive, but neither carries a value; read now, after both writes, the
    // observer gives "second" each time. Snapshots would give "first" and "second".
    ASSERT_EQ(collector.Received().size(), 2u);
    for (auto& n : collector.Received())
    {
        ASSERT_NE(dynamic_cast<CAsyncDynamicNotification*>(n.get()), nullptr);
        EXPECT_EQ(static_cast<CObserver<std::string>*>(n->Observer())->Get(), "second");
    }
}

TEST(CVariable, SnapshotKeepsTheValueOfItsOwnWriteAndIsFreedOnce)
{
    const int baseline = sCounted::s_Live;
    {
        CVariable<sCounted> variable;
        CControl<sCounted> control(variable);
        CObserver<sCounted> observer(variable);
        CCollector collector;
        CAsyncSnaphsotNotifier notifier(std::ref(collector));
        observer.Subscribe(&notifier);

        control.Set(sCounted(1));
        control.Set(sCounted(2));
        control.Set(sCounted(3));

        ASSERT_EQ(collector.Received().size(), 3u);
        // The variable's value plus one snapshot per write.
        EXPECT_EQ(sCounted::s_Live - baseline, 4);
        for (int i = 0; i < 3; ++i)
        {
            auto& n = static_cast<CAsyncSnapshotNotification&>(*collector.Received()[i]);
            EXPECT_EQ(n.SnapshotAs<sCounted>().Value, i + 1);
        }
        // Deleting the three notifications frees their snapshots, 4 - 3 = 1, and the variable's
        // value stays.
        collector.Received().clear();
        EXPECT_EQ(sCounted::s_Live - baseline, 1);
    }
    EXPECT_EQ(sCounted::s_Live, baseline);
}

TEST(CObserver, DeleteSnapshotOfNullDoesNothingAndNewSnapshotCopies)
{
    const int baseline = sCounted::s_Live;
    CVariable<sCounted> variable(sCounted(9));
    CObserver<sCounted> observer(variable);
    observer.DeleteSnapshot(nullptr);
    // The caller owns the copy and has to return it to DeleteSnapshot: through a void pointer,
    // delete could not run the destructor.
    void* copy = observer.NewSnapshot();
    EXPECT_EQ(static_cast<sCounted*>(copy)->Value, 9);
    EXPECT_EQ(sCounted::s_Live - baseline, 2);
    observer.DeleteSnapshot(copy);
    EXPECT_EQ(sCounted::s_Live - baseline, 1);
}

TEST(CVariable, ReentrantGetAndSetFromANotifierDoNotDeadlock)
{
    CVariable<int> variable;
    CControl<int> control(variable);
    CObserver<int> observer(variable);
    // Set(1) notifies, the callback logs 1 and calls Set(2), which notifies again before it
    // returns; the second pass logs 2 and writes no more. The test on 1 is what ends the
    // recursion.
    std::vector<int> seen;
    CAsyncDynamicNotifier notifier([&](CAsyncNotification* n) {
        const int value = observer.Get();
        seen.push_back(value);
        // A write from inside the notification, on the writer's thread, holding the lock.
        if (value == 1)
            control.Set(2);
        delete n;
    });
    observer.Subscribe(&notifier);

    RunWithTimeout([&] { control.Set(1); });

    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(observer.Get(), 2);
}

TEST(CVariable, EmptyHandOffRaisesBadFunctionCallAndLeavesTheValueStored)
{
    const int baseline = sCounted::s_Live;
    {
        CVariable<sCounted> variable;
        CControl<sCounted> control(variable);
        CObserver<sCounted> observer(variable);
        // An empty std::function throws bad_function_call when it is called. By then the value has
        // been stored, and Set must not undo it.
        CAsyncSnaphsotNotifier notifier{CAsyncSnaphsotNotifier::HandOff()};
        observer.Subscribe(&notifier);

        EXPECT_THROW(control.Set(sCounted(3)), std::bad_function_call);
        EXPECT_EQ(observer.Get().Value, 3);
        EXPECT_EQ(sCounted::s_Live - baseline, 1);  // no snapshot left behind
    }
    EXPECT_EQ(sCounted::s_Live, baseline);
}

TEST(CVariable, ThrowingNotifierReleasesTheLockAndTheOthersAreStillNotified)
{
    CVariable<int> variable;
    CControl<int> control(variable);
    CObserver<int> observer(variable);
    int calls = 0;
    auto throwing = [](CAsyncNotification* n) {
        // Ownership came with the call, so the notification is freed before the throw.
        delete n;
        throw std::runtime_error("hand-off failed");
    };
    auto counting = [&calls](CAsyncNotification* n) {
        ++calls;
        delete n;
    };
    // Members of one object lie in declaration order, so the throwing notifier has the lower
    // key and runs first: the counting one is told only if Set goes on after the failure.
    struct
    {
        CAsyncDynamicNotifier First;
        CAsyncDynamicNotifier Second;
    } notifiers{CAsyncDynamicNotifier(throwing), CAsyncDynamicNotifier(counting)};
    ASSERT_LT(static_cast<void*>(&notifiers.First), static_cast<void*>(&notifiers.Second));
    observer.Subscribe(&notifiers.First);
    observer.Subscribe(&notifiers.Second);

    // The failure is held back until the other notifier has run, and only then leaves Set.
    EXPECT_THROW(control.Set(4), std::runtime_error);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(observer.Get(), 4);
    // The lock is free: another thread can read the variable.
    RunWithTimeout([&] { EXPECT_EQ(observer.Get(), 4); });
}

TEST(CVariable, SubscribeRefusesANullNotifier)
{
    CVariable<int> variable;
    CObserver<int> observer(variable);
    EXPECT_THROW(observer.Subscribe(nullptr), std::invalid_argument);
}

TEST(CAsyncNotifier, KindsAreOneForDynamicAndTwoForSnapshot)
{
    CAsyncDynamicNotifier dynamic([](CAsyncNotification* n) { delete n; });
    CAsyncSnaphsotNotifier snapshot([](CAsyncNotification* n) { delete n; });
    EXPECT_EQ(dynamic.Kind(), 1);
    EXPECT_EQ(snapshot.Kind(), 2);
}
