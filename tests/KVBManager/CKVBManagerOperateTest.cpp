// The search and measurement loop, through the manager, the real driver and the simulated bench.
#include "CManagerOnBench.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using KVBSim::KVBSimBench;
using VQL::CInstrumentCatalog;
using namespace std::chrono_literals;
using sInstrumentState = VQL::CInstrumentCatalog::sInstrumentState;

namespace {

// Sends measure and search requests through the manager's catalog and checks both ends: the
// messages the simulated main unit received, and the results, statuses, errors and logs that came
// back. The tests load a bench description, connect, note how many entries a recorder holds, then
// set a request, so that later checks can tell new entries from old ones. Operate::Run adds the
// message trace of one request; the parameterised suites go through RunSingle. Expected readings
// come from the simulator itself, which needs noise and drift set to zero. Faults are set after
// connecting, because detection talks to the same unit.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The trace checks compare whole messages, so these constants must match what the unit receives
// character for character, the closing *OPC? included.
const char* const kAbort = ":INIT:CONT 0;:ABOR;*OPC?";
const char* const kConditionPoll = ":STAT:OPER:COND?;*OPC?";
// In SCPI, reading an event register clears it. This query is expected once before :INIT, where it
// drops events latched earlier, and again after each condition poll.
const char* const kEventPoll = ":STAT:OPER:EVEN?;*OPC?";
// The seven arrays travel in one message, so the values for a probe come from the same fetch. The
// 32 is the number of probes in the whole array; a search asks for 8 flux values instead.
const char* const kFullFetch =
    ":UNIT?;:FETC:ARR:FLUX? 32;:FETC:ARR:SIGM? 32;:FETC:ARR:UNIF? 32;:FETC:ARR:CHAN? 32;:FETC:ARR:TIM? 32;"
    ":FETC:ARR:STAT? 32;:FETC:ARR:VLM? 32;*OPC?";

// Fast runs and a field without noise or drift, so that every reading is known in advance.
const char* const kQuietBench =
    R"("acquisitionPeriodMs": 20, "searchDurationMs": 300, "field": {"noisePpm": 0, "driftPpmPerHour": 0})";

// Wall-clock milliseconds since the epoch, for comparison with the Timestamp of a result. A
// monotonic clock has another origin and could not bound it. The value is truncated to whole
// milliseconds, so the bounds made from it have to be inclusive.
std::uint64_t NowMs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Both parts must hold: a result that has a time but no probes, or probes but no time, does not
// count as the empty one.
bool IsEmpty(const CInstrumentCatalog::sMeasurementResults& r)
{
    return r.Timestamp == 0 && r.Measurements.empty();
}

// NaN compares unequal to itself, so the empty search result can be recognised only through isnan,
// not by comparing it with a default-constructed one.
bool IsEmpty(const CInstrumentCatalog::sSearchResult& r)
{
    return std::isnan(r.Frequency) && std::isnan(r.StdDev);
}

// Mean and relative sample deviation (ppm) of the values that are not NaN.
void Statistics(const std::vector<double>& values, double& mean, double& ppm)
{
    // Both outputs start as NaN so that the early returns leave the right answer: no valid value
    // gives NaN for both, one valid value gives a mean and a NaN deviation.
    mean = kNaN;
    ppm = kNaN;
    std::vector<double> valid;
    // A single NaN would turn the whole sum into NaN, so these values are dropped first and do not
    // count in the divisor either.
    std::copy_if(values.begin(), values.end(), std::back_inserter(valid), [](double v) { return !std::isnan(v); });
    if (valid.empty())
        return;
    double sum = 0;
    for (double v : valid)
        sum += v;
    mean = sum / static_cast<double>(valid.size());
    // One value has a mean but no sample deviation, because the divisor n - 1 would be 0.
    if (valid.size() < 2)
        return;
    double squares = 0;
    for (double v : valid)
        squares += (v - mean) * (v - mean);
    // Divides by n - 1, then scales to parts per million of the mean. For 60 and 60.00006 the mean
    // is 60.00003, the squares sum to 1.8e-9, the root is about 4.24e-5 and the result about 0.707
    // ppm.
    ppm = std::sqrt(squares / static_cast<double>(valid.size() - 1)) / mean * 1e6;
}

class Operate : public CManagerOnBench
{
protected:
    // Runs the request; a continuous one is stopped after its first result. Returns the messages
    // the main unit received for it.
    std::vector<std::string> Run(const sInstrumentState& state)
    {
        // Taken before the request is set, so that no message caused by it can fall outside the
        // returned slice.
        const std::size_t from = ReceivedCount();
        if (state.RepeatMode == CInstrumentCatalog::kRepeatSingle)
        {
            RunSingle(state);
            return Received(from);
        }
        const bool search = state.OperatingMode == CInstrumentCatalog::kOperatingSearch;
        // Counted before the request goes out: the result may arrive before the wait below begins,
        // and the strict comparison with this count still recognises it as new.
        const std::size_t before = search ? m_SearchResults.Count() : m_MeasResults.Count();
        m_Catalog.InstrumentState.Set(state);
        if (search)
            EXPECT_TRUE(m_SearchResults.WaitFor([&](const auto& r) { return r.size() > before; }));
        else
            EXPECT_TRUE(m_MeasResults.WaitFor([&](const auto& r) { return r.size() > before; }));
        // Counted before the stop and passed as the starting point of the wait, so that a kReady
        // recorded earlier cannot end it. Without this the function could return while the run is
        // still stopping, and the trace would lack the abort.
        const std::size_t statuses = m_Statuses.Count();
        // A default-constructed state is the stop request.
        m_Catalog.InstrumentState.Set(sInstrumentState());
        EXPECT_GE(m_Statuses.WaitForValue([](const sStatus& s) { return s.State == CInstrumentCatalog::kReady; }, statuses),
                  0);
        return Received(from);
    }
};

TEST_F(Operate, SingleWholeArrayMeasurement)
{
    LoadBench(kQuietBench);
    ASSERT_NO_FATAL_FAILURE(Connect());
    sInstrumentState state = Measure();
    state.FreqMin = 60;
    state.FreqMax = 68;
    state.NbAveragedMeasurements = 4;
    // These two times bracket the run, and the timestamp of the result must lie between them.
    const std::uint64_t start = NowMs();
    const std::size_t before = m_MeasResults.Count();
    const std::vector<std::string> sent = Run(state);
    const std::uint64_t end = NowMs();

    // The configuration, then the start, the polls, one fetch and the abort of the stopping run.
    const auto first = std::find(sent.begin(), sent.end(), ":ROUT:CLOS:LLIS 0;*OPC?");
    // Messages received ahead of the configuration are skipped. The assertion also protects the
    // copy below, which would otherwise start at end().
    ASSERT_NE(first, sent.end());
    std::vector<std::string> run(first, sent.end());
    const std::vector<std::string> configuration = {
        ":ROUT:CLOS:LLIS 0;*OPC?",
        ":ROUT:CLOS (@1);*OPC?",
        ":CONF:SEAR:LIM:LOW 6.000000000000000e+01;HIGH 6.800000000000000e+01;*OPC?",
        ":AVERage2:STAT ON;:AVERage2:TCON REP;:AVERage2:COUN 4;*OPC?",
        kEventPoll,
        ":INIT:CONT 0;:INIT;*OPC?",
    };
    // Keeps begin() + 6 inside the vector. Six configuration messages, one pair of polls, the
    // fetch and the abort make 10, and the size has to exceed that.
    ASSERT_GT(run.size(), configuration.size() + 4);
    EXPECT_EQ(std::vector<std::string>(run.begin(), run.begin() + 6), configuration);
    std::size_t i = configuration.size();
    std::size_t polls = 0;
    // Steps over pairs of condition and event polls and stops at the first message that is not a
    // condition poll. With two pairs, i goes from 6 to 10, so the fetch is run[10] and the abort
    // run[11]. The i + 1 bound keeps the second half of a pair readable.
    for (; i + 1 < run.size() && run[i] == kConditionPoll; i += 2, ++polls)
        EXPECT_EQ(run[i + 1], kEventPoll);
    EXPECT_GE(polls, 1u);
    ASSERT_LT(i + 1, run.size());
    EXPECT_EQ(run[i], kFullFetch);
    EXPECT_EQ(run[i + 1], kAbort);
    // Counted over the whole trace, so a second fetch after the abort would be noticed too.
    EXPECT_EQ(std::count(run.begin(), run.end(), kFullFetch), 1);

    const std::vector<sMeasurementResults> results = m_MeasResults.Values();
    ASSERT_EQ(results.size(), before + 1);
    const sMeasurementResults& result = results.back();
    EXPECT_GE(result.Timestamp, start);
    EXPECT_LE(result.Timestamp, end);
    ASSERT_EQ(result.Measurements.size(), 32u);
    for (std::size_t k = 0; k < 32; ++k)
    {
        SCOPED_TRACE("probe " + std::to_string(k + 1));
        EXPECT_EQ(result.Measurements[k].ProbeNumber, k + 1);
        EXPECT_NEAR(result.Measurements[k].Frequency, KVBSimBench::ExpectedReadingMHz(MainUnit(), static_cast<int>(k + 1)),
                    1e-9);
        // Equals the averaging count of 4 in the request: no reading was lost on the way.
        EXPECT_EQ(result.Measurements[k].NbValid, 4u);
        // Exact comparison is possible because the averaged readings are identical when the field
        // has neither noise nor drift.
        EXPECT_EQ(result.Measurements[k].StdDev, 0.0F);
    }
    // Measuring while it ran, ready again afterwards.
    EXPECT_GT(m_Statuses.CountIf([](const sStatus& s) { return s.State == CInstrumentCatalog::kMeasuring; }), 0u);
    EXPECT_EQ(m_Statuses.Values().back().State, CInstrumentCatalog::kReady);
    EXPECT_EQ(m_Errors.Count(), 0u);
}

TEST_F(Operate, OneProbeMeasurementSelectsThatProbe)
{
    LoadBench(kQuietBench);
    ASSERT_NO_FATAL_FAILURE(Connect());
    sInstrumentState state = Measure();
    state.SelectionMode = CInstrumentCatalog::kSelectOneProbe;
    state.SelectedProbe = 7;
    const std::vector<std::string> sent = Run(state);
    // The part after the exclamation mark is the probe on channel 1; a whole-array request closes
    // (@1) instead.
    EXPECT_NE(std::find(sent.begin(), sent.end(), ":ROUT:CLOS (@1!7);*OPC?"), sent.end());
    // The request leaves the averaging count at its default, which switches averaging off rather
    // than sending a count.
    EXPECT_NE(std::find(sent.begin(), sent.end(), ":AVERage2:STAT OFF;*OPC?"), sent.end());
    const sMeasurementResults result = m_MeasResults.Values().back();
    ASSERT_EQ(result.Measurements.size(), 1u);
    // The single entry sits at index 0 but carries the number of the selected probe, so
    // ProbeNumber must not be derived from the position in the list.
    EXPECT_EQ(result.Measurements[0].ProbeNumber, 7);
    EXPECT_NEAR(result.Measurements[0].Frequency, KVBSimBench::ExpectedReadingMHz(MainUnit(), 7), 1e-9);
}

// First puts the instrument into a known configuration and is not checked itself. Reconfigures is
// the expectation for Second alone, when it follows First directly.
struct sReconfigurationRow
{
    const char* Name;
    sInstrumentState First;
    sInstrumentState Second;
    bool Reconfigures;
};

// Works on a copy, so calls can be nested inside a table row. The averaging count is overwritten
// as well: leaving out the last argument sets it to 1, whatever the request held before.
sInstrumentState With(sInstrumentState state, double low, double high, std::uint32_t averaged = 1)
{
    state.FreqMin = low;
    state.FreqMax = high;
    state.NbAveragedMeasurements = averaged;
    return state;
}

// Sets the mode together with the number. Changing the number alone leaves a whole-array request,
// a case that the table below covers separately.
sInstrumentState OneProbe(sInstrumentState state, std::uint8_t probe)
{
    state.SelectionMode = CInstrumentCatalog::kSelectOneProbe;
    state.SelectedProbe = probe;
    return state;
}

// The rows share one connection, so each starts from the configuration the previous one left
// behind. That is why First runs before the counts are taken: whether First reconfigures depends
// on the row above it.
TEST_F(Operate, ReconfigurationOnlyWhenNeeded)
{
    using C = CInstrumentCatalog;
    sInstrumentState otherProbe = Measure();
    otherProbe.SelectedProbe = 3;
    // The comparison behind these rows has to treat two NaN limits as equal, since a plain ==
    // would reconfigure each time. It also looks at the values as given: averaging 0 and 1 differ,
    // and so does the selected probe when the whole array is measured. The repeat mode alone is
    // left out.
    const std::vector<sReconfigurationRow> rows = {
        {"same request", Measure(), Measure(), false},
        {"same limits", With(Measure(), 60, 68), With(Measure(), 60, 68), false},
        {"NaN limits equal NaN limits", With(Measure(), kNaN, kNaN), With(Measure(), kNaN, kNaN), false},
        {"repeat mode ignored", Measure(C::kRepeatContinuous), Measure(), false},
        {"search then measure", Search(), Measure(), true},
        {"measure then search", Measure(), Search(), true},
        {"lower limit", With(Measure(), 60, 68), With(Measure(), 61, 68), true},
        {"upper limit NaN", With(Measure(), 60, 68), With(Measure(), 60, kNaN), true},
        {"averaging 0 then 1", With(Measure(), kNaN, kNaN, 0), With(Measure(), kNaN, kNaN, 1), true},
        {"averaging 3 twice", With(Measure(), kNaN, kNaN, 3), With(Measure(), kNaN, kNaN, 3), false},
        {"probe 5 then 6", OneProbe(Measure(), 5), OneProbe(Measure(), 6), true},
        {"whole array then one probe", Measure(), OneProbe(Measure(), 2), true},
        {"selected probe of a whole-array request", Measure(), otherProbe, true},
    };
    LoadBench(kQuietBench);
    ASSERT_NO_FATAL_FAILURE(Connect());
    for (const sReconfigurationRow& row : rows)
    {
        SCOPED_TRACE(row.Name);
        Run(row.First);
        // The two log texts differ in the case of the r, so neither contains the other and the
        // counts stay separate.
        const std::size_t needed = Logs("Reconfiguration needed");
        const std::size_t notNeeded = Logs("No reconfiguration needed");
        const std::vector<std::string> sent = Run(row.Second);
        // The :ROUT:CLOS:LLIS message opens the configuration sequence, so its presence stands for
        // the whole sequence. rfind with position 0 tests for a prefix.
        const bool configured =
            std::any_of(sent.begin(), sent.end(), [](const std::string& m) { return m.rfind(":ROUT:CLOS:LLIS", 0) == 0; });
        EXPECT_EQ(configured, row.Reconfigures);
        EXPECT_EQ(Logs("Reconfiguration needed"), needed + (row.Reconfigures ? 1 : 0));
        EXPECT_EQ(Logs("No reconfiguration needed"), notNeeded + (row.Reconfigures ? 0 : 1));
    }
    EXPECT_EQ(m_Errors.Count(), 0u);
}

TEST_F(Operate, SearchReportsProgressThenTheMeanOfItsProbes)
{
    // The gradient makes the probes read differently; with equal readings the deviation would be 0
    // and a missing calculation could not be told from a right one. The longer search leaves time
    // for several progress polls.
    LoadBench(R"("searchDurationMs": 1200, "field": {"noisePpm": 0, "driftPpmPerHour": 0, "gradientPpmPerProbe": 0.5})");
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::size_t statuses = m_Statuses.Count();
    const std::vector<std::string> sent = Run(Search());
    EXPECT_NE(std::find(sent.begin(), sent.end(), ":ROUT:CLOS:LLIS 1;*OPC?"), sent.end());
    // A search fetches flux only, for 8 probes: every fourth of 32.
    EXPECT_NE(std::find(sent.begin(), sent.end(), ":UNIT?;:FETC:ARR:FLUX? 8;*OPC?"), sent.end());

    std::vector<std::uint8_t> progress;
    const std::vector<sStatus> all = m_Statuses.Values();
    for (std::size_t i = statuses; i < all.size(); ++i)
    {
        // 0 and 100 are left out so that only values from the middle of the search are counted;
        // 100 is checked separately below.
        if (all[i].State == CInstrumentCatalog::kSearching && all[i].SearchProgress > 0 && all[i].SearchProgress < 100)
            progress.push_back(all[i].SearchProgress);
    }
    // Polled every 100 ms over 1.2 s.
    EXPECT_GE(progress.size(), 5u);
    // Equal neighbours are accepted, so two polls that read the same percentage do not fail the
    // test. About 12 polls fit into the search; asking for 5 leaves room for a slow machine.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(m_Statuses.CountIf([](const sStatus& s) {
                  return s.State == CInstrumentCatalog::kSearching && s.SearchProgress == 100;
              }),
              0u);

    // The search probes are every fourth probe.
    std::vector<double> readings;
    // Visits probes 1, 5, 9 and so on up to 29, eight in all.
    for (int probe = 1; probe <= 32; probe += 4)
        readings.push_back(KVBSimBench::ExpectedReadingMHz(MainUnit(), probe));
    double mean = 0;
    double ppm = 0;
    Statistics(readings, mean, ppm);
    const sSearchResult result = m_SearchResults.Values().back();
    EXPECT_NEAR(result.Frequency, mean, 1e-9);
    EXPECT_NEAR(result.StdDev, ppm, 1e-3);
    // Shows that the spread is real. The gradient alone puts neighbouring search probes 2 ppm
    // apart, and eight such steps have a sample deviation of about 4.9 ppm.
    EXPECT_GT(result.StdDev, 1.0F);
}

// Excluded repeats by hand what probeRangesMHz in Bench causes, and Probes repeats searchProbes.
// Nothing derives one from the other, so a change to the bench text has to be made in the lists
// too.
struct sStatisticsRow
{
    const char* Name;
    const char* Bench;          // main-unit members
    std::vector<int> Excluded;  // search probes whose range excludes the field (they read NaN)
    std::vector<int> Probes;    // the search probes
};

class SearchStatistics : public CManagerOnBench, public ::testing::WithParamInterface<sStatisticsRow>
{
};

TEST_P(SearchStatistics, MeanAndRelativeDeviationOfTheValidValues)
{
    const sStatisticsRow& row = GetParam();
    LoadBench(row.Bench);
    ASSERT_NO_FATAL_FAILURE(Connect());
    RunSingle(Search());
    std::vector<double> readings;
    for (int probe : row.Probes)
    {
        const bool excluded = std::find(row.Excluded.begin(), row.Excluded.end(), probe) != row.Excluded.end();
        // An excluded probe goes in as NaN instead of being left out, so the expected value passes
        // through the same filtering rule as the result being tested.
        readings.push_back(excluded ? kNaN : KVBSimBench::ExpectedReadingMHz(MainUnit(), probe));
    }
    double mean = 0;
    double ppm = 0;
    Statistics(readings, mean, ppm);
    const sSearchResult result = m_SearchResults.Values().back();
    // EXPECT_NEAR fails when either side is NaN, so the cases that expect NaN need their own
    // check.
    if (std::isnan(mean))
        EXPECT_TRUE(std::isnan(result.Frequency)) << result.Frequency;
    else
        EXPECT_NEAR(result.Frequency, mean, 1e-9);
    // The tolerance for a number has a fixed part of 1e-3 and a part that grows with the
    // deviation, so a large spread is not held to the fixed part alone.
    if (std::isnan(ppm))
        EXPECT_TRUE(std::isnan(result.StdDev)) << result.StdDev;
    else
        EXPECT_NEAR(result.StdDev, ppm, 1e-3 + ppm * 1e-6);
    EXPECT_EQ(m_Errors.Count(), 0u);
}

// Has to be a macro: it relies on adjacent string literals being joined during compilation, which
// a constant pointer cannot do. It ends in a comma so that a row can append its own member.
#define KVB_QUIET R"("searchDurationMs": 200, "field": {"noisePpm": 0, "driftPpmPerHour": 0, "probeOffsetsPpm": [0, 3, 7, 12]}, )"
// The rows cover the ways the valid count affects the result. None gives NaN twice; one gives a
// mean without a deviation, whether the other probe was excluded or there was just one; two or
// more give both numbers, with a NaN in between not counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchStatistics,
    ::testing::Values(
        sStatisticsRow{"AllNaN", KVB_QUIET R"("probeArray": {"searchProbes": [1, 2], "probeRangesMHz": [[10, 11], [10, 11]]})",
                       {1, 2}, {1, 2}},
        sStatisticsRow{"OneValid", KVB_QUIET R"("probeArray": {"searchProbes": [1, 2], "probeRangesMHz": [[10, 11]]})", {1},
                       {1, 2}},
        sStatisticsRow{"SingleProbe", KVB_QUIET R"("probeArray": {"searchProbes": [4]})", {}, {4}},
        sStatisticsRow{"NaNAmongValid",
                       KVB_QUIET R"("probeArray": {"searchProbes": [1, 2, 3], "probeRangesMHz": [[59, 69], [10, 11]]})", {2},
                       {1, 2, 3}},
        sStatisticsRow{"AllValid", KVB_QUIET R"("probeArray": {"searchProbes": [1, 2, 3, 4]})", {}, {1, 2, 3, 4}}),
    [](const ::testing::TestParamInfo<sStatisticsRow>& info) { return std::string(info.param.Name); });
#undef KVB_QUIET

// The acquisition takes 5 s and the stop comes after about 300 ms, so no reading is complete by
// then. An answer within 500 ms therefore shows that the wait was cut short.
TEST_F(Operate, StopDuringTheFirstWaitGivesTheEmptyResultWithinAPollingPause)
{
    LoadBench(R"("acquisitionPeriodMs": 5000)");
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::size_t results = m_MeasResults.Count();
    m_Catalog.InstrumentState.Set(Measure(CInstrumentCatalog::kRepeatContinuous));
    ASSERT_TRUE(m_Statuses.WaitFor(
        [](const auto& s) { return !s.empty() && s.back().State == CInstrumentCatalog::kMeasuring; }));
    // Well inside the polling.
    ASSERT_TRUE(m_Logs.WaitFor([&](const auto&) { return Logs("VQL::CKVBController::l_OperateWithInstrument") > 0; }));
    // Moves the stop past the start exchange and into the wait for the first acquisition.
    std::this_thread::sleep_for(300ms);
    // Must be the recorder's own clock, because the arrival time of the result is subtracted from
    // it.
    const auto stop = CCatalogRecorder<sMeasurementResults>::Clock::now();
    m_Catalog.InstrumentState.Set(sInstrumentState());
    ASSERT_TRUE(m_MeasResults.WaitFor([&](const auto& r) { return r.size() > results; }));
    const auto latency = m_MeasResults.Entries().back().Time - stop;
    // One polling pause (50 ms) and one exchange, with room for a loaded machine.
    EXPECT_LT(latency, 500ms) << std::chrono::duration_cast<std::chrono::milliseconds>(latency).count() << " ms";
    // Counting only after the controller is ready again means a second result published during the
    // stop would be seen.
    ASSERT_TRUE(WaitReady());
    const std::vector<sMeasurementResults> all = m_MeasResults.Values();
    ASSERT_EQ(all.size(), results + 1);
    EXPECT_TRUE(IsEmpty(all.back()));
    EXPECT_EQ(m_Errors.Count(), 0u);
}

TEST_F(Operate, ContinuousMeasurementStoppedAfterResultsPublishesNothingMore)
{
    LoadBench(kQuietBench);
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::size_t results = m_MeasResults.Count();
    m_Catalog.InstrumentState.Set(Measure(CInstrumentCatalog::kRepeatContinuous));
    ASSERT_TRUE(m_MeasResults.WaitFor([&](const auto& r) { return r.size() >= results + 5; }));
    m_Catalog.InstrumentState.Set(sInstrumentState());
    ASSERT_TRUE(WaitReady());
    // Gives a late result time to appear before the list is read.
    ASSERT_TRUE(WaitScanTicks(2));
    const std::vector<sMeasurementResults> all = m_MeasResults.Values();
    std::uint64_t previous = 0;
    // Goes through the results up to the last one, so an empty result published by the stop would
    // fail the size check.
    for (std::size_t i = results; i < all.size(); ++i)
    {
        ASSERT_EQ(all[i].Measurements.size(), 32u) << "result " << i;
        // Strictly increasing, so the same reading published twice would fail as well.
        EXPECT_GT(all[i].Timestamp, previous);
        previous = all[i].Timestamp;
    }
    // Configured once for the whole run.
    EXPECT_EQ(Logs("Reconfiguration needed"), 1u);
    EXPECT_EQ(m_Errors.Count(), 0u);
}

struct sFailureRow
{
    const char* Name;
    sInstrumentState Request;
    const char* Faults;  // faults of the main unit, set once the probe array is read
    std::int32_t Code;
    const char* Message;
};

class OperateFailure : public CManagerOnBench, public ::testing::WithParamInterface<sFailureRow>
{
};

// Each row breaks one step of a run and expects one error, one empty result of the requested kind
// and a return to scanning. The fault is then removed and the same request must succeed.
TEST_P(OperateFailure, ReportedOnceWithTheEmptyResultThenBackToTheProbeArrayScan)
{
    const sFailureRow& row = GetParam();
    LoadBench(kQuietBench);
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Set after connecting, because a pattern such as CLOS \(@ also matches commands sent while
    // the probe array is detected.
    KVBSimBench::SetFaults(MainUnit(), row.Faults);
    const bool search = row.Request.OperatingMode == CInstrumentCatalog::kOperatingSearch;
    const std::size_t measurements = m_MeasResults.Count();
    const std::size_t searches = m_SearchResults.Count();
    RunSingle(row.Request);
    // A scan tick while the fault is still active shows that the failure did not end the
    // controller's loop. The fault is removed only afterwards.
    ASSERT_TRUE(WaitScanTicks(1));
    KVBSimBench::SetFaults(MainUnit(), "{}");

    const std::vector<sError> errors = m_Errors.Values();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Code, row.Code);
    EXPECT_EQ(errors[0].Message, row.Message);
    // The location goes on with a line number, so only the file name and the colon are compared.
    EXPECT_NE(errors[0].Location.find("CKVBControllerOperate.cpp:"), std::string::npos) << errors[0].Location;
    // The empty result belongs to the kind that was requested; the other recorder must not have
    // grown.
    if (search)
    {
        ASSERT_EQ(m_SearchResults.Count(), searches + 1);
        EXPECT_TRUE(IsEmpty(m_SearchResults.Values().back()));
        EXPECT_EQ(m_MeasResults.Count(), measurements);
    }
    else
    {
        ASSERT_EQ(m_MeasResults.Count(), measurements + 1);
        EXPECT_TRUE(IsEmpty(m_MeasResults.Values().back()));
        EXPECT_EQ(m_SearchResults.Count(), searches);
    }
    EXPECT_EQ(m_Statuses.Values().back().State, CInstrumentCatalog::kReady);

    // A failed configuration is made again by the next run, which succeeds.
    if (std::string(row.Faults) == "{}")
        return;
    RunSingle(row.Request);
    if (!search)
        EXPECT_FALSE(IsEmpty(m_MeasResults.Values().back()));
    else
        EXPECT_FALSE(std::isnan(m_SearchResults.Values().back().Frequency));
    // Still the one error from the first run: the successful repeat added none.
    EXPECT_EQ(m_Errors.Count(), 1u);
}

// Takes a plain integer so that a value without a handled selection mode can be requested.
sInstrumentState SelectionMode(std::int32_t mode)
{
    sInstrumentState state;
    state.OperatingMode = CInstrumentCatalog::kOperatingMeasure;
    state.SelectionMode = mode;
    return state;
}

// The rows follow a run from configuration through start, polling and fetch to replies that are
// too short, then do the same for a search. Code -1 marks a request that cannot be carried out, -2
// a failed exchange. Patterns are regular expressions inside JSON, hence the doubled backslash,
// and ^:INIT$ is anchored so that :INIT:CONT 0 still passes. A short flux reply has its own
// message for a search: it counts as a failed fetch.
INSTANTIATE_TEST_SUITE_P(
    Cases, OperateFailure,
    ::testing::Values(
        sFailureRow{"LimitedList", CManagerOnBench::Measure(), R"({"reject": [{"pattern": "LLIS"}]})", -2,
                    "Could not set limited list state"},
        sFailureRow{"Select", CManagerOnBench::Measure(), R"({"reject": [{"pattern": "CLOS \\(@"}]})", -2,
                    "Could not select camera"},
        sFailureRow{"Limits", CManagerOnBench::Measure(), R"({"reject": [{"pattern": "SEAR:LIM"}]})", -2,
                    "Could not set search limits"},
        sFailureRow{"Averaging", CManagerOnBench::Measure(), R"({"reject": [{"pattern": "AVERage2"}]})", -2,
                    "Could not set measurement averaging"},
        sFailureRow{"UnhandledSelection", SelectionMode(2), "{}", -1, "Unhandled selection mode"},
        sFailureRow{"Initiate", CManagerOnBench::Measure(), R"({"reject": [{"pattern": "^:INIT$"}]})", -2,
                    "Could not initiate measurements"},
        sFailureRow{"Status", CManagerOnBench::Measure(), R"({"reject": [{"pattern": "OPER:COND"}]})", -2,
                    "Could not read status operation register"},
        sFailureRow{"Fetch", CManagerOnBench::Measure(), R"({"reject": [{"pattern": "FETC:ARR:SIGM"}]})", -2,
                    "Could not fetch result"},
        sFailureRow{"ShortFlux", CManagerOnBench::Measure(), R"({"fewerValues": {"FLUX": 1}})", -2, "Invalid search result"},
        sFailureRow{"ShortSigma", CManagerOnBench::Measure(), R"({"fewerValues": {"SIGM": 1}})", -2, "Invalid search result"},
        sFailureRow{"ShortUniformity", CManagerOnBench::Measure(), R"({"fewerValues": {"UNIF": 1}})", -2,
                    "Invalid search result"},
        sFailureRow{"ShortChannel", CManagerOnBench::Measure(), R"({"fewerValues": {"CHAN": 1}})", -2,
                    "Invalid search result"},
        sFailureRow{"ShortTime", CManagerOnBench::Measure(), R"({"fewerValues": {"TIM": 1}})", -2, "Invalid search result"},
        sFailureRow{"ShortStatus", CManagerOnBench::Measure(), R"({"fewerValues": {"STAT": 1}})", -2,
                    "Invalid search result"},
        sFailureRow{"ShortValidCount", CManagerOnBench::Measure(), R"({"fewerValues": {"VLM": 1}})", -2,
                    "Invalid search result"},
        sFailureRow{"ShortBinaryReply", CManagerOnBench::Measure(),
                    R"({"fewerValues": {"*": 1}, "replyForms": {"*": "binary"}})", -2, "Invalid search result"},
        sFailureRow{"SearchProgress", CManagerOnBench::Search(), R"({"reject": [{"pattern": "SPR"}]})", -2,
                    "Could not read search progress"},
        sFailureRow{"SearchFetch", CManagerOnBench::Search(), R"({"reject": [{"pattern": "FETC:ARR:FLUX"}]})", -2,
                    "Could not fetch search result"},
        sFailureRow{"SearchShortReply", CManagerOnBench::Search(), R"({"fewerValues": {"FLUX": 1}})", -2,
                    "Could not fetch search result"}),
    [](const ::testing::TestParamInfo<sFailureRow>& info) { return std::string(info.param.Name); });

} // namespace
