// A connected main unit that stops answering, through the manager, its real threads and the real
// driver against the simulated bench: it is published as disconnected, and connected again by
// itself as soon as it answers, also when the drop-out is too short for the resource list to
// change; its probe array is read again and a measurement runs. Until the unit has answered after
// a failed run the status is never ready.
#include "CManagerOnBench.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using KVBSim::KVBSimBench;
using VQL::CInstrumentCatalog;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

bool IsConnected(const CInstrumentCatalog::sInstrumentInformation& info)
{
    return info.Type == CInstrumentCatalog::kRQ7310;
}

class Recovery : public CManagerOnBench
{
protected:
    // The positions of the records at a point of the test.
    struct sMarks
    {
        std::size_t Infos;
        std::size_t PAs;
        std::size_t Errors;
        std::size_t Statuses;
    };

    sMarks Mark() const { return sMarks{m_Infos.Count(), m_PAs.Count(), m_Errors.Count(), m_Statuses.Count()}; }

    // The unit was published as disconnected after `from`, then as connected again, and its probe
    // array was read and published once more; the status is ready again. Gives the time at which
    // the probe array came back.
    Clock::time_point ExpectLostAndReconnected(const sMarks& from, std::chrono::milliseconds timeout = 20000ms)
    {
        const long lost = m_Infos.WaitForValue([](const auto& i) { return !IsConnected(i); }, from.Infos, timeout);
        EXPECT_GE(lost, 0) << "never published as disconnected";
        if (lost < 0)
            return Clock::now();
        const long back = m_Infos.WaitForValue(IsConnected, static_cast<std::size_t>(lost) + 1, timeout);
        EXPECT_GE(back, 0) << "never connected again";
        if (back < 0)
            return Clock::now();
        EXPECT_EQ(m_Infos.Values()[static_cast<std::size_t>(back)].Connection.Resource, MainUnit());
        const Clock::time_point connected = m_Infos.Entries()[static_cast<std::size_t>(back)].Time;
        // The probe array published after the new connection.
        const long pa = WaitForProbeArrayAfter(connected, timeout);
        EXPECT_GE(pa, 0) << "the probe array was not read again";
        EXPECT_TRUE(WaitReady(timeout));
        return pa < 0 ? Clock::now() : m_PAs.Entries()[static_cast<std::size_t>(pa)].Time;
    }

    long WaitForProbeArrayAfter(Clock::time_point after, std::chrono::milliseconds timeout = 20000ms)
    {
        long found = -1;
        m_PAs.WaitFor(
            [&](const std::vector<sProbeArrayInformation>&) {
                const auto entries = m_PAs.Entries();
                for (std::size_t i = 0; i < entries.size(); ++i)
                {
                    if (entries[i].Time >= after && entries[i].Value.ProbeList.size() == 32)
                    {
                        found = static_cast<long>(i);
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }

    // No status recorded in [from, to) says ready or operating.
    void ExpectNeitherReadyNorOperating(Clock::time_point from, Clock::time_point to)
    {
        for (const auto& entry : m_Statuses.Entries())
        {
            if (entry.Time < from || entry.Time >= to)
                continue;
            EXPECT_EQ(entry.Value.State, CInstrumentCatalog::kWaitingForPA)
                << "status " << entry.Value.State << " at "
                << std::chrono::duration_cast<std::chrono::milliseconds>(entry.Time - from).count() << " ms";
        }
    }

    Clock::time_point ErrorTime(std::size_t index) const { return m_Errors.Entries().at(index).Time; }

    bool HasError(std::size_t from, std::int32_t code, const std::string& message) const
    {
        const std::vector<sError> errors = m_Errors.Values();
        for (std::size_t i = from; i < errors.size(); ++i)
        {
            if (errors[i].Code == code && errors[i].Message == message)
                return true;
        }
        return false;
    }

    // A continuous measurement of the whole array that has delivered a few results.
    void StartContinuousRun()
    {
        const std::size_t results = m_MeasResults.Count();
        m_Catalog.InstrumentState.Set(Measure(CInstrumentCatalog::kRepeatContinuous));
        ASSERT_TRUE(m_MeasResults.WaitFor([&](const auto& r) { return r.size() >= results + 3; }));
    }

    // A single measurement after the recovery runs and delivers every probe.
    void ExpectMeasurementRuns()
    {
        const std::size_t before = RunSingle(Measure());
        ASSERT_GT(m_MeasResults.Count(), before);
        EXPECT_EQ(m_MeasResults.Values().back().Measurements.size(), 32u);
    }
};

TEST_F(Recovery, DropOutShorterThanTheResourceScanDuringARunReconnects)
{
    KVBSimBench::SetAcquisitionPeriodMs(MainUnit(), 40);
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(StartContinuousRun());
    const sMarks marks = Mark();
    KVBSimBench::SetFaults(MainUnit(), R"({"unplugAtMs": 100, "replugAfterMs": 50})");

    ASSERT_TRUE(m_Errors.WaitFor([&](const auto& e) { return e.size() > marks.Errors; }));
    const Clock::time_point failed = ErrorTime(marks.Errors);
    const Clock::time_point back = ExpectLostAndReconnected(marks);
    EXPECT_TRUE(HasError(marks.Errors, -2, "Instrument is not responding"));
    ExpectNeitherReadyNorOperating(failed, back);
    ExpectMeasurementRuns();
}

TEST_F(Recovery, LongDropOutIsShownDisconnectedAndReconnectsWhenTheUnitIsBack)
{
    KVBSimBench::SetAcquisitionPeriodMs(MainUnit(), 40);
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(StartContinuousRun());
    const sMarks marks = Mark();
    // Named before it goes: the bench lists only what is plugged in.
    const std::string unit = MainUnit();
    KVBSimBench::Unplug(unit);

    ASSERT_TRUE(m_Errors.WaitFor([&](const auto& e) { return e.size() > marks.Errors; }));
    const Clock::time_point failed = ErrorTime(marks.Errors);
    ASSERT_GE(m_Infos.WaitForValue([](const auto& i) { return !IsConnected(i); }, marks.Infos), 0);
    // Gone from the list, and nothing shows it ready or connected meanwhile.
    ASSERT_TRUE(m_Lists.WaitFor([](const auto& lists) { return lists.size() >= 2 && lists.back().empty(); }));
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(IsConnected(m_Infos.Values().back()));
    EXPECT_TRUE(m_PAs.Values().back().ProbeList.empty());
    ExpectNeitherReadyNorOperating(failed, Clock::now());

    KVBSimBench::Replug(unit);
    ExpectLostAndReconnected(marks);
    ExpectMeasurementRuns();
}

TEST_F(Recovery, ProbeArrayPulledAndPutBackIsReadAgain)
{
    // The bench file changed: the unit is replaced with the same resource, first without its
    // probe array, then with it.
    const std::string box = R"(], "remoteBoxes": [{"serial": "29400007"}]})";
    ASSERT_NO_FATAL_FAILURE(Connect());
    sMarks marks = Mark();
    KVBSimBench::UpdateJson(R"({"mainUnits": [{"serial": "73100042", "probeArray": null})" + box);
    const long lost = m_Infos.WaitForValue([](const auto& i) { return !IsConnected(i); }, marks.Infos);
    ASSERT_GE(lost, 0);
    ASSERT_GE(m_Infos.WaitForValue(IsConnected, static_cast<std::size_t>(lost) + 1), 0);
    ASSERT_TRUE(WaitScanTicks(3));
    EXPECT_TRUE(m_PAs.Values().back().ProbeList.empty());
    EXPECT_EQ(m_Statuses.Values().back().State, CInstrumentCatalog::kWaitingForPA);

    marks = Mark();
    KVBSimBench::UpdateJson(R"({"mainUnits": [{"serial": "73100042"})" + box);
    ExpectLostAndReconnected(marks);
    EXPECT_EQ(m_PAs.Values().back().SerialNumber, "1234");
    ExpectMeasurementRuns();
}

TEST_F(Recovery, StickyErrorBitClearedReconnects)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    const sMarks marks = Mark();
    KVBSimBench::SetFaults(MainUnit(), R"({"stickyErrorBit": true})");
    ASSERT_GE(m_Infos.WaitForValue([](const auto& i) { return !IsConnected(i); }, marks.Infos), 0);
    EXPECT_TRUE(HasError(marks.Errors, -2, "Instrument is not responding"));
    // Asked again and again while the bit stays; still disconnected.
    const std::size_t probes = Logs("VQL::CKVBController::l_ResourceAnswers");
    ASSERT_TRUE(m_Logs.WaitFor([&](const auto&) { return Logs("VQL::CKVBController::l_ResourceAnswers") >= probes + 3; }));
    EXPECT_FALSE(IsConnected(m_Infos.Values().back()));
    EXPECT_EQ(m_Statuses.Values().back().State, CInstrumentCatalog::kWaitingForPA);

    KVBSimBench::SetFaults(MainUnit(), "{}");
    ExpectLostAndReconnected(marks);
    ExpectMeasurementRuns();
}

struct sAnsweringRow
{
    const char* Name;
    bool StopAfterTheError;  // as the user interface does when a run fails (or the user presses Stop)
};

class RunFailingOnAnAnsweringUnit : public Recovery, public ::testing::WithParamInterface<sAnsweringRow>
{
};

TEST_P(RunFailingOnAnAnsweringUnit, IsReadyOnceTheProbeArrayScanGetsThrough)
{
    KVBSimBench::SetAcquisitionPeriodMs(MainUnit(), 40);
    ASSERT_NO_FATAL_FAILURE(Connect());
    const sMarks marks = Mark();
    KVBSimBench::SetFaults(MainUnit(), R"({"reject": [{"pattern": "FETC", "times": 1}]})");
    m_Catalog.InstrumentState.Set(Measure(CInstrumentCatalog::kRepeatContinuous));
    ASSERT_TRUE(m_Errors.WaitFor([&](const auto& e) { return e.size() > marks.Errors; }));
    EXPECT_EQ(m_Errors.Values()[marks.Errors].Code, -2);
    const Clock::time_point failed = ErrorTime(marks.Errors);
    if (GetParam().StopAfterTheError)
        m_Catalog.InstrumentState.Set(sInstrumentState());
    ASSERT_GE(m_Statuses.WaitForValue([](const sStatus& s) { return s.State == CInstrumentCatalog::kReady; }, marks.Statuses), 0);
    const auto statuses = m_Statuses.Entries();
    const auto ready = std::find_if(statuses.begin() + static_cast<long>(marks.Statuses), statuses.end(),
                                    [](const auto& e) { return e.Value.State == CInstrumentCatalog::kReady; });
    ExpectNeitherReadyNorOperating(failed, ready->Time);
    // The unit answered all along: no lost connection, the probe array is not published again.
    EXPECT_EQ(m_Infos.Count(), marks.Infos);
    EXPECT_EQ(m_PAs.Count(), marks.PAs);
    EXPECT_FALSE(HasError(marks.Errors, -2, "Instrument is not responding"));
    ExpectMeasurementRuns();
}

INSTANTIATE_TEST_SUITE_P(Cases, RunFailingOnAnAnsweringUnit,
                         ::testing::Values(sAnsweringRow{"Left", false}, sAnsweringRow{"Stopped", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

class HangDuringARun : public Recovery, public ::testing::WithParamInterface<sAnsweringRow>
{
};

TEST_P(HangDuringARun, IsNeverShownReadyAndEndsInAReconnection)
{
    KVBSimBench::SetAcquisitionPeriodMs(MainUnit(), 40);
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(StartContinuousRun());
    const sMarks marks = Mark();
    KVBSimBench::SetFaults(MainUnit(), R"({"neverComplete": true})");
    if (GetParam().StopAfterTheError)
    {
        // Stopped while the run waits for the unit: the stop waits for the run's time-out, and
        // the run's error comes after it.
        std::this_thread::sleep_for(500ms);
        m_Catalog.InstrumentState.Set(sInstrumentState());
    }

    // The first exchange that does not complete ends the run; the status leaves "measuring" at once.
    ASSERT_TRUE(m_Errors.WaitFor([&](const auto& e) { return e.size() > marks.Errors; }, 30000ms));
    const Clock::time_point failed = ErrorTime(marks.Errors);
    ASSERT_TRUE(m_Statuses.WaitFor([&](const auto&) {
        const auto entries = m_Statuses.Entries();
        return !entries.empty() && entries.back().Time >= failed;
    }));
    ASSERT_GE(m_Infos.WaitForValue([](const auto& i) { return !IsConnected(i); }, marks.Infos, 60000ms), 0);
    EXPECT_TRUE(HasError(marks.Errors, -2, "Instrument is not responding"));

    KVBSimBench::SetFaults(MainUnit(), "{}");
    const Clock::time_point back = ExpectLostAndReconnected(marks, 30000ms);
    ExpectNeitherReadyNorOperating(failed, back);
    ExpectMeasurementRuns();
}

INSTANTIATE_TEST_SUITE_P(Cases, HangDuringARun,
                         ::testing::Values(sAnsweringRow{"Left", false}, sAnsweringRow{"Stopped", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
