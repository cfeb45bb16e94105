// The controller with its real mailbox and timer threads, the real driver and the simulated bench.
#include "CKVBController.h"

#include "CCatalogRecorder.h"
#include "CKVBManagerCatalog.h"
#include "CRQ7310Instrument.h"
#include "CVISAResourceManager.h"

#include <KVBSimBench.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using KVBSim::KVBSimBench;
using VQL::CInstrumentCatalog;
using VQL::CKVBController;
using VQL::CKVBManagerCatalog;
using VQL::Instrument::CParsedResourceList;
using VQL::Instrument::CRQ7310Instrument;
using VQL::Instrument::CVISAResourceManager;
using namespace std::chrono_literals;

namespace {

using eControllerState = CKVBManagerCatalog::eControllerState;
using sControllerError = CKVBManagerCatalog::sControllerError;

// The tests use this log text as the heartbeat of the scan: each entry with exactly this message
// counts as one pass. If the logged text changes, the waits on it time out.
const char* const kScanTrace = "VQL::CKVBController::l_ScanResources";

// Keeps the order of the list, so a comparison with KVBSimBench::Resources() checks the order as
// well as the content.
std::vector<std::string> Names(const CParsedResourceList& list)
{
    std::vector<std::string> names;
    for (const auto& resource : list)
        names.push_back(resource.Name);
    return names;
}

// Filters on the whole message, so the size of the result is the number of abort commands and
// other traffic does not disturb the count.
std::vector<std::string> Abort(const std::vector<std::string>& messages)
{
    std::vector<std::string> aborts;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(aborts),
                 [](const std::string& m) { return m == ":INIT:CONT 0;:ABOR;*OPC?"; });
    return aborts;
}

// The controller writes its states, lists, errors and logs into m_Catalog, and one recorder per
// entry keeps them with their times. The tests wait on the recorders and compare them with what
// the simulated bench received.
class Controller : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bench is reached through static functions and outlives a single test, so it is reset
        // here and again in TearDown to keep one test's plugs and faults out of the next.
        KVBSimBench::ResetToDefault();
        m_MainUnit = KVBSimBench::Resources().front();
        // Must be a writable array: mkdtemp replaces the six X in place with the name it chose.
        char pattern[] = "/tmp/kvb-controller-XXXXXX";
        const char* folder = mkdtemp(pattern);
        // A fatal failure here leaves m_Controller null; GoogleTest then skips the test body but
        // still runs TearDown, where resetting a null pointer does nothing.
        ASSERT_NE(folder, nullptr);
        m_Folder = folder;
        const std::string script = m_Folder + "/DefaultCommandScript.scs";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before the controller gets its path.
        std::ofstream(script) << "*CLS\n";
        m_Controller = std::make_unique<CKVBController>(m_Catalog, script, m_Folder);
    }

    void TearDown() override
    {
        // The controller goes first because its threads may still use the driver it was handed;
        // the driver goes next, while m_RM, which it was built on, is still alive.
        m_Controller.reset();
        m_Instrument.reset();
        KVBSimBench::ResetToDefault();
        std::error_code ignored;
        // The overload with an error code does not report a failed removal by an exception, so a
        // leftover folder cannot fail the test.
        std::filesystem::remove_all(m_Folder, ignored);
    }

    std::size_t Errors(const std::string& message) const
    {
        return m_Errors.CountIf([&](const sControllerError& e) { return e.Message == message; });
    }

    std::size_t ScanTraces() const
    {
        return m_Logs.CountIf([](const CInstrumentCatalog::sLogMessage& m) { return m.Message == kScanTrace; });
    }

    // A driver object connected to the default main unit.
    CRQ7310Instrument* ConnectedInstrument()
    {
        // EXPECT is used because ASSERT cannot return from a function with a result. After a
        // failed connection the caller still gets the pointer, with the failure recorded. The
        // fixture keeps ownership.
        EXPECT_TRUE(m_RM.Initialize());
        m_Instrument = std::make_unique<CRQ7310Instrument>(m_RM, m_MainUnit);
        EXPECT_TRUE(m_Instrument->Connect(5000));
        return m_Instrument.get();
    }

    std::string m_MainUnit;
    std::string m_Folder;
    // Declared before the recorders, whose initializers take its entries. Members are destroyed in
    // reverse order, so the recorders are gone before the catalog is.
    CKVBManagerCatalog m_Catalog;
    CCatalogRecorder<eControllerState> m_States{m_Catalog.ControllerState};
    CCatalogRecorder<CParsedResourceList> m_Lists{m_Catalog.ResourceList};
    CCatalogRecorder<sControllerError> m_Errors{m_Catalog.ControllerError};
    CCatalogRecorder<CInstrumentCatalog::sLogMessage> m_Logs{m_Catalog.LogMessage};
    CCatalogRecorder<CInstrumentCatalog::sSearchResult> m_SearchResults{m_Catalog.SearchResult};
    CVISAResourceManager m_RM;
    std::unique_ptr<CRQ7310Instrument> m_Instrument;
    std::unique_ptr<CKVBController> m_Controller;
};

// Checks the pace of the scan through its log traces, then that a list is published only when it
// differs from the one before: on the first scan, on an unplug and on a replug.
TEST_F(Controller, ResourceScanRepeatsEvery200msAndPublishesOnlyChanges)
{
    ASSERT_TRUE(m_RM.Initialize());
    m_Controller->Start();
    m_Controller->ScanInstruments(&m_RM);
    // The state has already changed when ScanInstruments returns; there is no wait before this
    // check.
    EXPECT_EQ(m_Controller->GetState(), CKVBManagerCatalog::kScanResources);

    ASSERT_TRUE(m_Lists.WaitFor([](const auto& lists) { return !lists.empty(); }));
    EXPECT_EQ(Names(m_Lists.Values().front()), KVBSimBench::Resources());

    // The predicate ignores its argument and counts matching entries itself. Seven traces give at
    // least six gaps to measure.
    ASSERT_TRUE(m_Logs.WaitFor([this](const auto&) { return ScanTraces() >= 7; }, 5000ms));
    // Unchanged resources publish nothing after the first scan.
    EXPECT_EQ(m_Lists.Count(), 1u);

    std::vector<CCatalogRecorder<CInstrumentCatalog::sLogMessage>::Clock::time_point> scans;
    for (const auto& entry : m_Logs.Entries())
        if (entry.Value.Message == kScanTrace)
            scans.push_back(entry.Time);
    // The period counts from the end of one scan to the start of the next.
    for (std::size_t i = 1; i < scans.size(); ++i)
        EXPECT_GE(scans[i] - scans[i - 1], 195ms) << "between scans " << i - 1 << " and " << i;
    // A number of scans has one gap less: 7 scans over 1260 ms average 210 ms. Single gaps are
    // checked only from below, with 5 ms of slack, since a busy machine can stretch one of them;
    // the upper limit is put on the average.
    const auto average = (scans.back() - scans.front()) / static_cast<long>(scans.size() - 1);
    EXPECT_LT(average, 400ms);

    // A resource that goes away, and one that comes back, is published as a new list.
    const std::string box = KVBSimBench::Resources().back();
    // The steps below unplug the last resource and expect the main unit to remain, which needs two
    // different resources on the bench.
    ASSERT_NE(box, m_MainUnit);
    KVBSimBench::Unplug(box);
    ASSERT_TRUE(m_Lists.WaitFor([](const auto& lists) { return lists.size() == 2; }, 2000ms));
    EXPECT_EQ(Names(m_Lists.Values().back()), std::vector<std::string>{m_MainUnit});
    KVBSimBench::Replug(box);
    ASSERT_TRUE(m_Lists.WaitFor([](const auto& lists) { return lists.size() == 3; }, 2000ms));
    EXPECT_EQ(Names(m_Lists.Values().back()), (std::vector<std::string>{m_MainUnit, box}));

    // A restarted scan remembers the list across the stop.
    m_Controller->ScanInstruments(&m_RM);
    // Three more passes after the restart must leave the count at 3: the first list, the one
    // without the box and the one with it again.
    const std::size_t before = ScanTraces();
    ASSERT_TRUE(m_Logs.WaitFor([&](const auto&) { return ScanTraces() >= before + 3; }, 3000ms));
    EXPECT_EQ(m_Lists.Count(), 3u);
}

// The same two names in another order must count as a change, so the comparison of lists may not
// sort them or treat them as a set.
TEST_F(Controller, TwoResourcesThatSwapPlacesAreANewList)
{
    const std::string first = R"({"mainUnits": [{"serial": "11"}, {"serial": "22"}], "remoteBoxes": []})";
    const std::string swapped = R"({"mainUnits": [{"serial": "22"}, {"serial": "11"}], "remoteBoxes": []})";
    KVBSimBench::LoadJson(first);
    ASSERT_TRUE(m_RM.Initialize());
    m_Controller->ScanInstruments(&m_RM);
    ASSERT_TRUE(m_Lists.WaitFor([](const auto& lists) { return !lists.empty(); }));
    EXPECT_EQ(Names(m_Lists.Values().back()), KVBSimBench::Resources());
    KVBSimBench::LoadJson(swapped);
    ASSERT_TRUE(m_Lists.WaitFor([](const auto& lists) { return lists.size() == 2; }, 2000ms));
    const std::vector<std::string> names = Names(m_Lists.Values().back());
    EXPECT_EQ(names, KVBSimBench::Resources());
    ASSERT_EQ(names.size(), 2u);
    // Shows that the bench really swapped the units: the first name now is the second name of the
    // first list. Without this the test could pass on some other difference.
    EXPECT_EQ(names[0], Names(m_Lists.Values().front())[1]);
}

// Runs the scan with a closed, an opened and another closed resource manager and counts what is
// published. The last failure is remembered across Stop and is cleared only by a successful
// search.
TEST_F(Controller, LastingSearchFailureIsPublishedOnceUntilASearchSucceeds)
{
    // Starts the scan, waits for the given number of further passes and stops it. A failed wait
    // returns only from the lambda, which is why each call is wrapped in ASSERT_NO_FATAL_FAILURE.
    auto scanFor = [this](CVISAResourceManager& rm, std::size_t scans) {
        m_Controller->ScanInstruments(&rm);
        const std::size_t before = ScanTraces();
        ASSERT_TRUE(m_Logs.WaitFor([&](const auto&) { return ScanTraces() >= before + scans; }, 5000ms));
        m_Controller->Stop();
    };
    auto expectFailure = [](const sControllerError& error) {
        EXPECT_EQ(error.Code, CKVBManagerCatalog::kInstrumentError);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The size check after it demands some detail behind the prefix.
        EXPECT_EQ(error.Message.rfind("Could not look for resources : ", 0), 0u) << error.Message;
        EXPECT_GT(error.Message.size(), std::string("Could not look for resources : ").size()) << error.Message;
        EXPECT_NE(error.Location.find("CKVBController.cpp:"), std::string::npos) << error.Location;
    };

    // The resource manager is not open yet, so every search fails: one error and one empty list
    // for as long as it lasts, across a restart of the scan too.
    ASSERT_NO_FATAL_FAILURE(scanFor(m_RM, 4));
    // With the four passes before, at least seven searches have failed in two runs, and still only
    // one error is expected.
    ASSERT_NO_FATAL_FAILURE(scanFor(m_RM, 3));
    ASSERT_EQ(m_Errors.Count(), 1u);
    expectFailure(m_Errors.Values().front());
    ASSERT_EQ(m_Lists.Count(), 1u);
    EXPECT_TRUE(m_Lists.Values().front().empty());

    // The first successful search afterwards publishes the resources.
    ASSERT_TRUE(m_RM.Initialize());
    ASSERT_NO_FATAL_FAILURE(scanFor(m_RM, 2));
    ASSERT_EQ(m_Lists.Count(), 2u);
    EXPECT_EQ(Names(m_Lists.Values().back()), KVBSimBench::Resources());
    EXPECT_EQ(m_Errors.Count(), 1u);

    // After a success the same failure is news again, once; then the resources once more.
    CVISAResourceManager unopened;
    // The local manager must outlive the scan that uses it; scanFor has stopped the scan by the
    // time it returns normally.
    ASSERT_NO_FATAL_FAILURE(scanFor(unopened, 3));
    ASSERT_EQ(m_Errors.Count(), 2u);
    expectFailure(m_Errors.Values().back());
    EXPECT_EQ(m_Errors.Values().back().Message, m_Errors.Values().front().Message);
    // The lists so far are empty, resources, empty. The last run adds the resources as the fourth,
    // although they equal the second, because the empty list came in between.
    ASSERT_EQ(m_Lists.Count(), 3u);
    EXPECT_TRUE(m_Lists.Values().back().empty());
    ASSERT_NO_FATAL_FAILURE(scanFor(m_RM, 1));
    ASSERT_EQ(m_Lists.Count(), 4u);
    EXPECT_EQ(Names(m_Lists.Values().back()), KVBSimBench::Resources());
}

TEST_F(Controller, MissingResourceManagerOrDriverIsReportedAndStartsNothing)
{
    m_Controller->ScanInstruments(nullptr);
    m_Controller->ScanPA(nullptr, true);
    CInstrumentCatalog::sInstrumentState measure;
    // A default state is an idle request, as the next test shows. The mode is set so that the call
    // really needs a driver and has to report the null pointer.
    measure.OperatingMode = CInstrumentCatalog::kOperatingMeasure;
    m_Controller->SetInstrumentState(nullptr, measure);

    const std::vector<sControllerError> errors = m_Errors.Values();
    // Must be fatal, because the lines below index the three errors. They are in the order of the
    // three calls.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].Code, CKVBManagerCatalog::kSoftwareError);
    EXPECT_EQ(errors[0].Message, "Given resource manager pointer is null");
    for (std::size_t i = 1; i < 3; ++i)
    {
        EXPECT_EQ(errors[i].Code, CKVBManagerCatalog::kSoftwareError);
        EXPECT_EQ(errors[i].Message, "Given instrument pointer is null");
    }
    EXPECT_EQ(m_States.Count(), 0u);
    EXPECT_EQ(m_Controller->GetState(), CKVBManagerCatalog::kIdle);
}

TEST_F(Controller, IdleRequestPublishesIdleAndStartsNoThread)
{
    CRQ7310Instrument* instrument = ConnectedInstrument();
    // Removes the messages of Connect, so that whatever the log holds later was sent because of
    // the request or the stop.
    KVBSimBench::ClearCommandLog(m_MainUnit);
    m_Controller->SetInstrumentState(instrument, CInstrumentCatalog::sInstrumentState());
    EXPECT_EQ(m_States.Values(), std::vector<eControllerState>{CKVBManagerCatalog::kIdle});
    // No thread ran, so no quit handling aborted the unit.
    m_Controller->Stop();
    // Stop with nothing running adds no second idle state.
    EXPECT_EQ(m_States.Count(), 1u);
    EXPECT_TRUE(KVBSimBench::ReceivedMessages(m_MainUnit).empty());
}

// Nobody calls Stop here: the search run has to finish alone, publish one result, abort the unit
// once and return to idle.
TEST_F(Controller, RunEndsByItselfWithAbortAndIdle)
{
    CRQ7310Instrument* instrument = ConnectedInstrument();
    KVBSimBench::ClearCommandLog(m_MainUnit);
    CInstrumentCatalog::sInstrumentState search;
    search.OperatingMode = CInstrumentCatalog::kOperatingSearch;
    m_Controller->SetInstrumentState(instrument, search);

    ASSERT_TRUE(m_States.WaitFor([](const auto& states) { return states.size() >= 2; }, 5000ms));
    EXPECT_EQ(m_States.Values(), (std::vector<eControllerState>{CKVBManagerCatalog::kSearch, CKVBManagerCatalog::kIdle}));
    EXPECT_EQ(m_SearchResults.Count(), 1u);
    EXPECT_EQ(Abort(KVBSimBench::ReceivedMessages(m_MainUnit)).size(), 1u);
    EXPECT_EQ(m_Controller->GetState(), CKVBManagerCatalog::kIdle);
}

TEST_F(Controller, StoppingAHeldUnitAbortsItAndATwiceFailedAbortIsReported)
{
    CRQ7310Instrument* instrument = ConnectedInstrument();
    m_Controller->ScanPA(instrument, true);
    ASSERT_TRUE(m_States.WaitFor([](const auto& states) { return !states.empty(); }));
    // Cleared once the scan has published its state, so the abort counted below is the one sent by
    // Stop.
    KVBSimBench::ClearCommandLog(m_MainUnit);
    m_Controller->Stop();
    EXPECT_EQ(Abort(KVBSimBench::ReceivedMessages(m_MainUnit)).size(), 1u);
    EXPECT_EQ(m_States.Values().back(), CKVBManagerCatalog::kIdle);
    EXPECT_EQ(Errors("Could not abort instrument"), 0u);

    m_Controller->ScanPA(instrument, false);
    // The bench now refuses each message that contains :ABOR. Stop then sends the abort twice,
    // reports one error and still publishes idle.
    KVBSimBench::SetFaults(m_MainUnit, R"({"reject": [{"pattern": ":ABOR"}]})");
    KVBSimBench::ClearCommandLog(m_MainUnit);
    m_Controller->Stop();
    EXPECT_EQ(Abort(KVBSimBench::ReceivedMessages(m_MainUnit)).size(), 2u);
    ASSERT_EQ(Errors("Could not abort instrument"), 1u);
    EXPECT_EQ(m_Errors.Values().back().Code, CKVBManagerCatalog::kInstrumentError);
    EXPECT_EQ(m_Errors.Values().back().Message, "Could not abort instrument");
    EXPECT_EQ(m_States.Values().back(), CKVBManagerCatalog::kIdle);
    // The fault is lifted before TearDown, since the driver's destructor sends an abort of its
    // own.
    KVBSimBench::SetFaults(m_MainUnit, "{}");
}

TEST_F(Controller, ForgottenDriverIsNotAbortedAtStop)
{
    CRQ7310Instrument* instrument = ConnectedInstrument();
    m_Controller->ScanPA(instrument, true);
    // Must come before the driver is destroyed: the controller holds only a plain pointer, and
    // Stop would otherwise abort through a dead object.
    m_Controller->ForgetInstrument();
    KVBSimBench::ClearCommandLog(m_MainUnit);
    m_Instrument.reset();
    m_Controller->Stop();
    // Only the driver's own destructor talked to the unit.
    EXPECT_EQ(KVBSimBench::ReceivedMessages(m_MainUnit),
              (std::vector<std::string>{":INIT:CONT 0;:ABOR;*OPC?", ":SYST:LOCK:REL;*OPC?"}));
}

} // namespace
