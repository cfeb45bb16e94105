// The remote-box controller with its real threads against the simulated remote box.
#include "CRemoteBoxController.h"

#include "CAsyncDynamicNotifier.h"
#include "CControl.h"
#include "CKVBManagerCatalog.h"
#include "CObserver.h"
#include "CUSBRemoteBox.h"
#include "CVISAResourceManager.h"

#include <KVBSimBench.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using KVBSim::KVBSimBench;
using KVBSim::KVBSimLogEntry;
using VQL::CKVBManagerCatalog;
using VQL::CRemoteBoxController;
using VQL::Instrument::CUSBRemoteBox;
using VQL::Instrument::CVISAResourceManager;
using namespace VQL::InstrumentCatalogInterface;
using namespace std::chrono_literals;

namespace {

// The condition is checked again every 2 ms. Once the deadline has passed it is evaluated one last
// time, so a condition that turned true during the final sleep still counts as met. It runs on the
// calling test's thread.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 3000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Counts the writes of one catalog variable, as a subscriber would see them.
class WriteCounter {
public:
    // The callback owns the notification it is handed and deletes it before counting. It captures
    // this, so a counter has to stay at the address where it was built. Subscribing in the body,
    // after the members are initialised, means m_Count is ready before a notification can arrive.
    explicit WriteCounter(CVariable<bool>& variable)
        : m_Observer(variable), m_Notifier([this](CAsyncNotification* n) {
              delete n;
              ++m_Count;
          }) {
        m_Observer.Subscribe(&m_Notifier);
    }
    int Count() const { return m_Count.load(); }
    bool Value() const { return m_Observer.Get(); }

private:
    CObserver<bool> m_Observer;
    CAsyncDynamicNotifier m_Notifier;
    // Atomic because a notification may be counted on another thread while the test reads the
    // value.
    std::atomic<int> m_Count{0};
};

std::size_t CountKind(const std::vector<KVBSimLogEntry>& log, const std::string& kind) {
    std::size_t n = 0;
    // The comparison yields 0 or 1, so the sum is the number of matching entries.
    for (const KVBSimLogEntry& e : log) n += e.Kind == kind;
    return n;
}

class RemoteBoxController : public ::testing::Test {
protected:
    // The bench is static and shared by the tests, so it is reset first, or plugs and flags set by
    // the previous test would remain. The log is cleared last, so that its first entry belongs to
    // the object under test.
    void SetUp() override {
        KVBSimBench::ResetToDefault();
        ASSERT_TRUE(m_RM.Initialize());
        std::vector<std::string> names;
        ASSERT_TRUE(m_RM.FindResourceNames(names, VQL::RemoteBoxResourcePattern));
        ASSERT_EQ(names.size(), 1u);
        m_Box = names.front();
        KVBSimBench::ClearCommandLog(m_Box);
    }
    // The controller goes first: its destructor still talks to the box, and that has to happen
    // before the bench is put back to its default.
    void TearDown() override {
        m_Controller.reset();
        KVBSimBench::ResetToDefault();
    }

    void StartController() {
        m_Controller = std::make_unique<CRemoteBoxController>(m_RM, m_Catalog);
        m_Controller->Start();
    }
    std::uint32_t State() const { return KVBSimBench::RemoteBoxState(m_Box); }
    std::vector<KVBSimLogEntry> Log() const { return KVBSimBench::CommandLog(m_Box); }
    // An exchange is recognised by its write, so opening, control transfers and closing do not
    // count.
    std::size_t Exchanges() const { return CountKind(Log(), "write"); }
    // Waits until the box has seen `n` more exchanges: that many polls have run.
    bool WaitForExchanges(std::size_t n) {
        // The target is relative to the moment of the call: with 4 writes logged and n = 3, it
        // waits for the seventh.
        const std::size_t target = Exchanges() + n;
        return WaitFor([&] { return Exchanges() >= target; });
    }

    // The resource manager and the catalog are declared before the members built from them, so
    // they are destroyed after the controller, the control and the counters.
    CVISAResourceManager m_RM;
    CKVBManagerCatalog m_Catalog;
    CControl<bool> m_Operating{m_Catalog.InstrumentOperating};
    WriteCounter m_Event1{m_Catalog.RemoteBoxEvent1};
    WriteCounter m_Event3{m_Catalog.RemoteBoxEvent3};
    std::string m_Box;
    std::unique_ptr<CRemoteBoxController> m_Controller;
};

}  // namespace

TEST_F(RemoteBoxController, ConnectsTheBoxAndShowsTheApplication) {
    StartController();
    ASSERT_TRUE(WaitFor([&] { return State() == CUSBRemoteBox::kStateConnected; }));
    const auto log = Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0].Kind, "open");
    EXPECT_EQ(log[1].Kind, "control-in");
    EXPECT_EQ(log[2].Kind, "control-out");
    EXPECT_EQ(log[3].Kind, "write");
    // The state word 1 travels as four bytes, least significant first. The explicit length is
    // needed because the literal contains zero bytes, at which the string would otherwise end.
    EXPECT_EQ(log[3].Data, std::string("\x01\x00\x00\x00", 4));
    // Then one exchange per poll, with nothing else.
    ASSERT_TRUE(WaitForExchanges(3));
    const auto later = Log();
    // A single open and a single control-in after several polls prove that the connection is kept
    // and not made anew for each exchange.
    EXPECT_EQ(CountKind(later, "open"), 1u);
    EXPECT_EQ(CountKind(later, "control-in"), 1u);
    EXPECT_EQ(m_Event1.Count(), 0);
    EXPECT_EQ(m_Event3.Count(), 0);
}

TEST_F(RemoteBoxController, PollsEveryHundredMilliseconds) {
    StartController();
    ASSERT_TRUE(WaitFor([&] { return State() == CUSBRemoteBox::kStateConnected; }));
    const auto start = std::chrono::steady_clock::now();
    // Counting starts somewhere between two polls, so the first of the five writes may come almost
    // at once. That leaves four full periods, 400 ms, and the lower bound allows 10 ms less. The
    // upper bound is four times the nominal 500 ms, so a slow machine does not fail the test.
    ASSERT_TRUE(WaitForExchanges(5));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Five periods of 100 ms, each starting when the previous poll has been posted.
    EXPECT_GE(elapsed, 390ms);
    EXPECT_LT(elapsed, 2000ms);
}

TEST_F(RemoteBoxController, StateWordFollowsInstrumentOperating) {
    StartController();
    ASSERT_TRUE(WaitFor([&] { return State() == CUSBRemoteBox::kStateConnected; }));
    m_Operating.Set(true);
    // 0x3 is the connected state 0x1 plus the bit 0x2, which follows the catalog variable.
    EXPECT_TRUE(WaitFor([&] { return State() == 0x3u; }));
    m_Operating.Set(false);
    EXPECT_TRUE(WaitFor([&] { return State() == 0x1u; }));
    m_Operating.Set(true);
    EXPECT_TRUE(WaitFor([&] { return State() == 0x3u; }));
}

TEST_F(RemoteBoxController, WithoutABoxItOnlySearches) {
    // Unplugged before the start, so that even the first search finds nothing.
    KVBSimBench::Unplug(m_Box);
    StartController();
    m_Operating.Set(true);
    // An observation window of several polls: nothing may reach the box.
    std::this_thread::sleep_for(350ms);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(State(), 0u);
}

TEST_F(RemoteBoxController, BoxPluggedInWhileOperatingShowsNotOperatingUntilTheNextWrite) {
    KVBSimBench::Unplug(m_Box);
    StartController();
    m_Operating.Set(true);
    KVBSimBench::Replug(m_Box);
    ASSERT_TRUE(WaitFor([&] { return State() == CUSBRemoteBox::kStateConnected; }));
    // Two more polls give a wrongly remembered operating value time to show. Without them the
    // check below would pass right after the first exchange.
    ASSERT_TRUE(WaitForExchanges(2));
    EXPECT_EQ(State(), 0x1u);
    // The variable is already true, so it is the write that counts here, not a change of value:
    // 0x1 becomes 0x3.
    m_Operating.Set(true);
    EXPECT_TRUE(WaitFor([&] { return State() == 0x3u; }));
}

TEST_F(RemoteBoxController, UnpluggedBoxIsReleasedAndFoundAgain) {
    StartController();
    ASSERT_TRUE(WaitFor([&] { return State() == CUSBRemoteBox::kStateConnected; }));
    m_Operating.Set(true);
    ASSERT_TRUE(WaitFor([&] { return State() == 0x3u; }));

    KVBSimBench::Unplug(m_Box);
    // Cleared after the unplugging, so that the first connection's open is gone and the counts
    // below cover the second connection alone.
    KVBSimBench::ClearCommandLog(m_Box);
    // Let a few polls fail and search, then plug it back in.
    std::this_thread::sleep_for(300ms);
    KVBSimBench::Replug(m_Box);
    ASSERT_TRUE(WaitFor([&] { return CountKind(Log(), "open") == 1; }));
    // A new connection shows the application, not the operating instrument.
    ASSERT_TRUE(WaitFor([&] { return State() == CUSBRemoteBox::kStateConnected; }));
    // The operating variable is still true from before the unplugging. Two further exchanges show
    // that its old value is not sent to the new connection.
    ASSERT_TRUE(WaitForExchanges(2));
    EXPECT_EQ(State(), 0x1u);
    EXPECT_EQ(CountKind(Log(), "open"), 1u);
}

TEST_F(RemoteBoxController, BoxHeldBySomeoneElseIsRetriedAtEveryPoll) {
    auto other = std::make_unique<CUSBRemoteBox>(m_RM, m_Box);
    // Connecting leaves the state word at 0, as the check further down relies on: a nonzero state
    // there would mean that the controller had got an exchange through.
    ASSERT_TRUE(other->Connect());
    KVBSimBench::ClearCommandLog(m_Box);
    StartController();
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(State(), 0u);
    // Releasing the box is enough. The running controller gets it at a later poll, without being
    // restarted.
    other.reset();
    EXPECT_TRUE(WaitFor([&] { return State() == CUSBRemoteBox::kStateConnected; }));
}

TEST_F(RemoteBoxController, StickyFlagsWriteTheEventsAtEveryPoll) {
    StartController();
    ASSERT_TRUE(WaitFor([&] { return State() == CUSBRemoteBox::kStateConnected; }));
    // With true as the last argument the flag stays set over many exchanges; with false, as in the
    // next test, it is reported once.
    KVBSimBench::SetRemoteBoxFlags(m_Box, CUSBRemoteBox::kFlagEvent1, true);
    ASSERT_TRUE(WaitForExchanges(1));
    const int before = m_Event1.Count();
    const std::size_t exchanges = Exchanges();
    // The box logs an exchange before the controller has seen its flags, so wait on the events.
    EXPECT_TRUE(WaitFor([&] { return m_Event1.Count() - before >= 5; }));
    // One write per exchange that showed the flag: the exchanges since, and one in flight.
    const int written = m_Event1.Count() - before;
    // With 5 writes counted, at least 4 exchanges must have been logged since the baseline. The
    // writes are read before the exchanges, so a poll that falls between the two reads can only
    // raise the bound.
    EXPECT_LE(static_cast<std::size_t>(written), Exchanges() - exchanges + 1);
    EXPECT_TRUE(m_Event1.Value());
    EXPECT_EQ(m_Event3.Count(), 0);

    KVBSimBench::SetRemoteBoxFlags(m_Box, CUSBRemoteBox::kFlagEvent3, true);
    ASSERT_TRUE(WaitFor([&] { return m_Event3.Count() >= 1; }));
    const int event3 = m_Event3.Count();
    // Counting on from the first write shows that the second flag is repeated too, and is not just
    // reported when it appears.
    EXPECT_TRUE(WaitFor([&] { return m_Event3.Count() - event3 >= 3; }));
    EXPECT_TRUE(m_Event3.Value());
}

TEST_F(RemoteBoxController, FlagsReportedOnceWriteTheirEventsOnce) {
    StartController();
    ASSERT_TRUE(WaitFor([&] { return State() == CUSBRemoteBox::kStateConnected; }));
    // The other bits are not events.
    KVBSimBench::SetRemoteBoxFlags(m_Box, 0xFFFFFFF5u, false);
    // The mask 0xFFFFFFF5 has all bits set but 0x2 and 0x8. Three exchanges are enough for the
    // word to be reported and for a wrong event to follow.
    ASSERT_TRUE(WaitForExchanges(3));
    EXPECT_EQ(m_Event1.Count(), 0);
    EXPECT_EQ(m_Event3.Count(), 0);

    // Both flags arrive in the same word, and each has to write its own event.
    KVBSimBench::SetRemoteBoxFlags(m_Box, CUSBRemoteBox::kFlagEvent1 | CUSBRemoteBox::kFlagEvent3, false);
    ASSERT_TRUE(WaitFor([&] { return m_Event1.Count() == 1 && m_Event3.Count() == 1; }));
    // Further polls would reveal a flag that was handled twice.
    ASSERT_TRUE(WaitForExchanges(3));
    EXPECT_EQ(m_Event1.Count(), 1);
    EXPECT_EQ(m_Event3.Count(), 1);
}

TEST_F(RemoteBoxController, RemoteStartButtonIsForwardedAsEvent1) {
    StartController();
    ASSERT_TRUE(WaitFor([&] { return State() == CUSBRemoteBox::kStateConnected; }));
    KVBSimBench::PressRemoteStart(m_Box);
    EXPECT_TRUE(WaitFor([&] { return m_Event1.Count() == 1; }));
}

TEST_F(RemoteBoxController, OfTwoBoxesTheFirstFoundIsUsed) {
    std::string bench = KVBSimBench::DefaultBenchJson();
    const std::string one = R"({ "serial": "29400007" })";
    const std::size_t at = bench.find(one);
    // The text must match the default bench exactly. If it did not, replace would be called with
    // npos and throw, so the test stops here first.
    ASSERT_NE(at, std::string::npos);
    // The new box is put in front of the existing one, which gives the bench two.
    bench.replace(at, one.size(), R"({ "serial": "29400008" }, { "serial": "29400007" })");
    KVBSimBench::LoadJson(bench);
    std::vector<std::string> names;
    ASSERT_TRUE(m_RM.FindResourceNames(names, VQL::RemoteBoxResourcePattern));
    ASSERT_EQ(names.size(), 2u);

    StartController();
    // Which box counts as first is taken from the search result and not from the serial numbers or
    // the order in the bench text.
    ASSERT_TRUE(WaitFor([&] { return KVBSimBench::RemoteBoxState(names[0]) == CUSBRemoteBox::kStateConnected; }));
    ASSERT_TRUE(WaitFor([&] { return CountKind(KVBSimBench::CommandLog(names[0]), "write") >= 3; }));
    EXPECT_TRUE(KVBSimBench::CommandLog(names[1]).empty());
    EXPECT_EQ(KVBSimBench::RemoteBoxState(names[1]), 0u);
}

TEST_F(RemoteBoxController, DestructionSendsStateZeroAndClosesTheBox) {
    StartController();
    ASSERT_TRUE(WaitFor([&] { return State() == CUSBRemoteBox::kStateConnected; }));
    m_Operating.Set(true);
    ASSERT_TRUE(WaitFor([&] { return State() == 0x3u; }));
    // There is no waiting after this: the last exchange and the close must be complete when the
    // destructor returns.
    m_Controller.reset();
    EXPECT_EQ(State(), 0u);
    const auto log = Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].Kind, "write");
    EXPECT_EQ(log[log.size() - 2].Data, std::string(4, '\0'));
    EXPECT_EQ(log.back().Kind, "close");
}

TEST_F(RemoteBoxController, StopKeepsTheBoxOpenUntilDestruction) {
    StartController();
    ASSERT_TRUE(WaitFor([&] { return State() == CUSBRemoteBox::kStateConnected; }));
    m_Controller->Stop();
    // Read right after Stop has returned, so a poll that still ran afterwards would change the
    // count during the 250 ms below.
    const std::size_t exchanges = Exchanges();
    // Writes while stopped are queued and discarded at the next Start.
    m_Operating.Set(true);
    m_Operating.Set(false);
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(Exchanges(), exchanges);
    EXPECT_EQ(CountKind(Log(), "close"), 0u);
    // The box keeps the last state it was sent: stopping does not send state 0, only destruction
    // does.
    EXPECT_EQ(State(), 0x1u);

    // Restarted, it goes on with the open box.
    m_Controller->Start();
    ASSERT_TRUE(WaitForExchanges(2));
    // Still the one open from the beginning, so the restart did not reconnect.
    EXPECT_EQ(CountKind(Log(), "open"), 1u);
    m_Operating.Set(true);
    EXPECT_TRUE(WaitFor([&] { return State() == 0x3u; }));

    m_Controller->Stop();
    m_Operating.Set(false);  // left in the queue: the destructor frees it
    m_Controller.reset();
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Log().back().Kind, "close");
}

TEST_F(RemoteBoxController, DestroyedWithoutStartOrBoxDoesNothing) {
    // Never started, so there is no thread that could search for the box, although one is plugged
    // in.
    m_Controller = std::make_unique<CRemoteBoxController>(m_RM, m_Catalog);
    m_Operating.Set(true);  // posted, never handled
    m_Controller.reset();
    EXPECT_TRUE(Log().empty());
}

TEST_F(RemoteBoxController, DestroyedWhileRunningStopsItsThreadsFirst) {
    StartController();
    ASSERT_TRUE(WaitFor([&] { return State() == CUSBRemoteBox::kStateConnected; }));
    // Operating writes race with the destruction's own exchange only through the mailbox.
    for (int i = 0; i < 20; ++i) m_Operating.Set(i % 2 == 0);
    // The loop ends with i = 19, which writes false, and some of the twenty writes may still be
    // waiting here. Whatever has been handled by then, state 0 and the close must come last.
    m_Controller.reset();
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Log().back().Kind, "close");
}
