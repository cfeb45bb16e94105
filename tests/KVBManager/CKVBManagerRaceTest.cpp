// The instrument manager: requests racing with the events of earlier work, normalization
// requests in quick succession, and stopping while the unit measures.
#include "CManagerFixture.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace KVBManagerTest;
// ---- races between requests and the events of earlier work ----------------------------------

TEST_F(Manager, ARequestDuringARunIsNotCancelledByTheRunsEnd)
{
    LoadQuickBench();
    StartManager();
    Connect();
    // Each round starts in the probe-array scan the previous one settled in, so the race is tried
    // five times over one connection.
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE("round " + std::to_string(i));
        ASSERT_EQ(SettledState(), CKVBManagerCatalog::kScanPA);
        // The recorders keep their values over the rounds, so each check compares with a count
        // taken just before its request.
        const std::size_t measurements = m_MeasResults.Count();
        m_Catalog.InstrumentState.Set(State(CInstrumentCatalog::kOperatingMeasure, CInstrumentCatalog::kRepeatContinuous));
        // Two new results prove that the continuous measurement is really running. With a request
        // alone, the search could overtake a measurement that had not started.
        ASSERT_TRUE(m_MeasResults.WaitFor([&](const auto& r) { return r.size() >= measurements + 2; }));

        // The search asked for while the measurement runs must run to its end.
        const std::size_t scans = Traces("VQL::CKVBController::ScanPA");
        // Counted while the measurement runs. If the measurement's end also led back to the
        // probe-array scan, the total would become scans + 2 and the check below would fail.
        const std::size_t searches = m_SearchResults.Count();
        m_Catalog.InstrumentState.Set(State(CInstrumentCatalog::kOperatingSearch));
        ASSERT_TRUE(m_SearchResults.WaitFor([&](const auto& r) { return r.size() > searches; }));
        EXPECT_TRUE(std::isfinite(m_SearchResults.Values().back().Frequency));
        // Waiting for the settled state comes before the trace and result counts are compared, so
        // that late events of the ended run are included in them.
        EXPECT_EQ(SettledState(), CKVBManagerCatalog::kScanPA);
        // Only the end of the search went back to the probe-array scan.
        EXPECT_EQ(Traces("VQL::CKVBController::ScanPA"), scans + 1);
        EXPECT_EQ(m_SearchResults.Count(), searches + 1);
    }
    EXPECT_TRUE(m_Errors.Values().empty());
}

// The gate holds the manager at its trace for the first request until the second one has been
// written, which makes the overlap certain instead of a matter of timing.
TEST_F(Manager, TwoRequestsBackToBackBothRun)
{
    LoadQuickBench();
    StartManager();
    Connect();
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE("round " + std::to_string(i));
        ASSERT_EQ(SettledState(), CKVBManagerCatalog::kScanPA);
        const std::size_t scans = Traces("VQL::CKVBController::ScanPA");
        const std::size_t requests = Traces("VQL::CKVBController::SetInstrumentState");
        const std::size_t searches = m_SearchResults.Count();
        // The second request is written while the manager takes up the first.
        m_Gate.Arm("VQL::CKVBManager::l_NewInstrumentState");
        m_Catalog.InstrumentState.Set(State(CInstrumentCatalog::kOperatingMeasure, CInstrumentCatalog::kRepeatContinuous));
        // The gate is armed before the first request and reached before the second. Armed later,
        // the manager could already be past the held point and this wait would fail.
        ASSERT_TRUE(m_Gate.WaitReached());
        m_Catalog.InstrumentState.Set(State(CInstrumentCatalog::kOperatingSearch));
        m_Gate.Release();
        ASSERT_TRUE(m_SearchResults.WaitFor([&](const auto& r) { return r.size() > searches; }));
        EXPECT_TRUE(std::isfinite(m_SearchResults.Values().back().Frequency));
        EXPECT_EQ(SettledState(), CKVBManagerCatalog::kScanPA);
        // Both requests must reach the controller one by one. If the manager merged them into the
        // latest value, the count would be requests + 1.
        EXPECT_EQ(Traces("VQL::CKVBController::SetInstrumentState"), requests + 2);
        // Only the end of the second run went back to the probe-array scan.
        EXPECT_EQ(Traces("VQL::CKVBController::ScanPA"), scans + 1);
        EXPECT_EQ(m_SearchResults.Count(), searches + 1);
    }
    EXPECT_TRUE(m_Errors.Values().empty());
}

TEST_F(Manager, DisconnectingDuringARunKeepsTheResourceScanRunning)
{
    LoadQuickBench();
    StartManager();
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE("round " + std::to_string(i));
        // Every round ends disconnected, so the connection is made anew inside the loop.
        Connect();
        const std::size_t measurements = m_MeasResults.Count();
        m_Catalog.InstrumentState.Set(State(CInstrumentCatalog::kOperatingMeasure, CInstrumentCatalog::kRepeatContinuous));
        ASSERT_TRUE(m_MeasResults.WaitFor([&](const auto& r) { return r.size() >= measurements + 2; }));
        Disconnect();
        EXPECT_EQ(SettledState(), CKVBManagerCatalog::kScanResources);
        // The settled state alone does not show that the scan is still repeating. Two more scan
        // traces do, and waiting on the log recorder has the count checked as records arrive.
        const std::size_t scans = Traces("VQL::CKVBController::l_ScanResources");
        ASSERT_TRUE(m_Logs.WaitFor([&](const auto&) { return Traces("VQL::CKVBController::l_ScanResources") >= scans + 2; },
                                   3000ms));
    }
    EXPECT_TRUE(m_Errors.Values().empty());
}

TEST_F(Manager, ResultsOfTheEndedRunDoNotSetTheProgressOfTheNextOne)
{
    StartManager();
    Connect();
    m_Catalog.InstrumentState.Set(State(CInstrumentCatalog::kOperatingMeasure, CInstrumentCatalog::kRepeatContinuous));
    ASSERT_TRUE(m_MeasResults.WaitFor([](const auto& r) { return !r.empty(); }));

    // The measurement delivers once more after the search has been asked for, before the manager
    // stops it.
    m_Gate.Arm("VQL::CKVBManager::l_NewInstrumentState");
    // Taken while the measurement is still the current run, so the search below finds the first
    // searching status written after this point.
    const std::size_t statuses = m_Statuses.Count();
    m_Catalog.InstrumentState.Set(State(CInstrumentCatalog::kOperatingSearch));
    ASSERT_TRUE(m_Gate.WaitReached());
    // These two writes play the late events of the measurement: a progress of 40 and a result.
    // Both arrive while the manager is held at the gate, with the search request already written.
    ManagerCatalog().SearchProgress.Set(40);
    ManagerCatalog().MeasurementResults.Set(CInstrumentCatalog::sMeasurementResults());
    m_Gate.Release();

    const long searching = m_Statuses.WaitForValue(
        [](const sStatus& s) { return s.State == CInstrumentCatalog::kSearching; }, statuses);
    ASSERT_GE(searching, 0);
    // The new search starts from nothing.
    EXPECT_EQ(m_Statuses.Values()[static_cast<std::size_t>(searching)].SearchProgress, 0);
}

TEST_F(Manager, ProbeArrayOfThePreviousUnitIsNotPublishedAfterANewConnection)
{
    StartManager();
    Connect();
    m_Gate.Arm("VQL::CKVBManager::l_NewInstrumentCurrent");
    const std::size_t infos = m_Infos.Count();
    const std::size_t pas = m_PAs.Count();
    // Writing the connection that is already current counts as a new connection request, so the
    // same unit can play both the previous and the new one.
    m_Catalog.InstrumentCurrent.Set(WaitForMainUnit());
    ASSERT_TRUE(m_Gate.WaitReached());
    // The controller of the old connection found a probe array just before the request.
    ManagerCatalog().PAInfo.Set(sControllerPAInfo(TwoProbeArray(), {1}));
    m_Gate.Release();
    // The search starts at infos because the first connection already published a record of this
    // type, which would otherwise match at once.
    ASSERT_GE(m_Infos.WaitForValue([](const auto& i) { return i.Type == CInstrumentCatalog::kRQ7310; }, infos), 0);
    EXPECT_EQ(SettledState(), CKVBManagerCatalog::kScanPA);
    // The new connection published the empty record, then the probe array it read itself.
    const std::vector<CInstrumentCatalog::sProbeArrayInformation> published = m_PAs.Values();
    // The index pas is the first record after the request. At least two must follow: the empty one
    // at pas and the array read from the unit.
    ASSERT_GE(published.size(), pas + 2);
    EXPECT_TRUE(IsDefault(published[pas]));
    for (std::size_t i = pas; i < published.size(); ++i)
        EXPECT_NE(published[i].SerialNumber, "77") << "write " << i;
    // The unit's own array has 32 probes, so the last record cannot be the one planted at the
    // gate.
    EXPECT_EQ(published.back().ProbeList.size(), 32u);
    EXPECT_EQ(m_Statuses.Values().back().State, CInstrumentCatalog::kReady);
}

TEST_F(Manager, TwoQuickNormalizationRequestsKeepTheirOwnValues)
{
    StartManager();
    Connect();
    CInstrumentCatalog::sNormalization first;
    first.Access = CInstrumentCatalog::kWriteRAM;
    // The two requests differ in length and values, so their texts in the log and the final table
    // tell which one was carried out.
    first.Values = {1.5F, -2.0F};
    CInstrumentCatalog::sNormalization second;
    second.Access = CInstrumentCatalog::kWriteRAM;
    second.Values = {3.25F};
    m_Catalog.NormalizationRequest.Set(first);
    m_Catalog.NormalizationRequest.Set(second);
    const std::string firstText = CInstrumentCatalog::NormalizationToString(first);
    const std::string secondText = CInstrumentCatalog::NormalizationToString(second);
    // The second text must appear once and, below, the first once. A manager that read the latest
    // value for both requests would log the second text twice and the first not at all.
    ASSERT_TRUE(m_Logs.WaitFor([&](const auto&) { return Traces(secondText) == 1; }));
    EXPECT_EQ(Traces(firstText), 1u);
    EXPECT_EQ(Traces("VQL::CKVBManager::l_NewNormalizationRequest"), 2u);
    EXPECT_EQ(SettledState(), CKVBManagerCatalog::kScanPA);
    // The unit holds the value scaled by 1000000: 3.25 becomes 3250000. The single entry also
    // shows that the second request replaced both values of the first.
    EXPECT_EQ(KVBSimBench::NormalizationTable(m_MainUnit), std::vector<float>{3250000.0F});
    EXPECT_TRUE(m_Errors.Values().empty());
}

// ---- stop ------------------------------------------------------------------------------------

TEST_F(Manager, StopWhileMeasuringReturnsPromptlyAndLeavesTheUnitAbortedAndUnlocked)
{
    StartManager();
    Connect();
    // A continuous measurement runs when the application quits.
    m_Catalog.InstrumentState.Set(State(CInstrumentCatalog::kOperatingMeasure, CInstrumentCatalog::kRepeatContinuous));
    ASSERT_TRUE(m_MeasResults.WaitFor([](const auto& r) { return r.size() >= 2; }));
    // Measurement commands can still arrive between this point and the stop, so the checks below
    // look at the end of the log and not at its start.
    KVBSimBench::ClearCommandLog(m_MainUnit);

    const auto start = std::chrono::steady_clock::now();
    m_Manager->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // A second stop must be harmless, and the command log is read after it so that anything it
    // sent would show.
    m_Manager->Stop();

    const std::vector<std::string> sent = KVBSimBench::ReceivedMessages(m_MainUnit);
    ASSERT_GE(sent.size(), 2u);
    // The controller's thread end aborted the run, then the deleted driver released the unit.
    EXPECT_NE(std::find(sent.begin(), sent.end(), kAbort), sent.end());
    EXPECT_EQ(sent[sent.size() - 2], kAbort);
    EXPECT_EQ(sent.back(), kUnlock);
    EXPECT_EQ(KVBSimBench::CommandLog(m_MainUnit).back().Kind, "close");

    CVISAResourceManager rm;
    ASSERT_TRUE(rm.Initialize());
    CRQ7310Instrument other(rm, m_MainUnit);
    // Another driver object can connect only if the stopped manager left no lock on the unit.
    ASSERT_TRUE(other.Connect(5000));
    // The start value has the tested bit set, so a query that left the variable untouched could
    // not pass the check.
    std::uint16_t condition = 0xFFFF;
    ASSERT_TRUE(other.StatusGet({VQL::Instrument::kStatusOperation, VQL::Instrument::kStatusCondition}, condition));
    EXPECT_EQ(condition & 0x400, 0);
}


} // namespace
