// Measurement throughput and latency of the whole instrument side (manager, controller, driver,
// VISA library) against the simulated bench: 32 probes, zero acquisition period, a continuous
// whole-array measurement.
//
// Prints:
//   results per second
//   median latency from the unit's result-ready time (the time value of the result) to the write
//   of MeasurementResults in the instrument catalog, as a ratio to the measurement loop's polling
//   pause of 50 ms (target <= 1.5)

#include "CAsyncNotification.h"
#include "CAsyncSnaphsotNotifier.h"
#include "CAsyncSnapshotNotification.h"
#include "CInstrumentCatalog.h"
#include "CKVBManager.h"
#include "CObserver.h"

#include <KVBSimBench.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using VQL::CInstrumentCatalog;
using namespace std::chrono_literals;

// The measurement loop's polling pause, the unit of the latency ratio.
constexpr double kPollingPauseMs = 50.0;
// Used both as the sign that set-up is complete, when the catalog lists this many probes, and as
// the filter that keeps only whole-array results.
constexpr int kProbes = 32;

// Uses the wall clock because the value is later subtracted from a result's Timestamp; a steady
// clock has no fixed epoch, so that difference would mean nothing. The fraction of a millisecond
// is kept.
double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Records, in the writer's thread, when each MeasurementResults write happens and the result's
// own time value.
class CResultClock
{
public:
    // Subscribes in the body, not in the initialiser list, so that the mutex, the condition
    // variable and the vector declared after the notifier already exist when the first
    // notification comes in.
    explicit CResultClock(VQL::InstrumentCatalogInterface::CVariable<CInstrumentCatalog::sMeasurementResults>& variable)
        : m_Observer(variable),
          m_Notifier([this](VQL::InstrumentCatalogInterface::CAsyncNotification* notification) { l_Take(notification); })
    {
        m_Observer.Subscribe(&m_Notifier);
    }

    struct sSample
    {
        double WrittenMs;
        std::uint64_t ReadyMs;
        std::size_t Probes;
    };

    // Returns a copy made under the lock, so the caller can walk through it while the writer's
    // thread goes on appending.
    std::vector<sSample> Samples() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Samples;
    }

    // The count is the total since construction, not the number of new results, so a caller
    // waiting for the next one passes the current size plus one. Returns at once if the count is
    // already reached, and false on timeout.
    bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout) const
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, timeout, [&] { return m_Samples.size() >= count; });
    }

private:
    void l_Take(VQL::InstrumentCatalogInterface::CAsyncNotification* notification)
    {
        // Taken before anything else, so that neither the wait for the mutex nor the copying below
        // adds to the latency.
        const double written = NowMs();
        // Takes ownership of the notification. The results reference below points into it, so it
        // has to live until the sample is stored.
        std::unique_ptr<VQL::InstrumentCatalogInterface::CAsyncNotification> owned(notification);
        const auto& snapshot = static_cast<const VQL::InstrumentCatalogInterface::CAsyncSnapshotNotification&>(*owned);
        const auto& results = snapshot.SnapshotAs<CInstrumentCatalog::sMeasurementResults>();
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Samples.push_back(sSample{written, results.Timestamp, results.Measurements.size()});
        }
        // Notifies after the lock is released, so a woken waiter doesn't block on the mutex
        // straight away.
        m_Changed.notify_all();
    }

    VQL::InstrumentCatalogInterface::CObserver<CInstrumentCatalog::sMeasurementResults> m_Observer;
    VQL::InstrumentCatalogInterface::CAsyncSnaphsotNotifier m_Notifier;
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::vector<sSample> m_Samples;
};

// Waits for a condition on the catalog by polling its live value; the set-up only.
template <typename T, typename Predicate>
bool WaitLive(VQL::InstrumentCatalogInterface::CVariable<T>& variable, Predicate predicate)
{
    // Up to 1000 polls with 10 ms between them, so it gives up after about 10 s. The predicate may
    // also copy data out of the value it is shown, as the search for the unit does.
    VQL::InstrumentCatalogInterface::CObserver<T> observer(variable);
    for (int i = 0; i < 1000; ++i)
    {
        if (predicate(observer.Get()))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

void BM_MeasurementLoop(benchmark::State& state)
{
    // The bench's state is static, so it is reset first; the acquisition period is set afterwards
    // so that the reset can't undo it.
    KVBSim::KVBSimBench::ResetToDefault();
    const std::string unit = KVBSim::KVBSimBench::Resources().front();
    KVBSim::KVBSimBench::SetAcquisitionPeriodMs(unit, 0);

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kvb-bench-measurement-loop";
    std::filesystem::create_directories(folder);
    const std::string script = (folder / "DefaultCommandScript.scs").string();
    // The temporary stream is destroyed at the end of this statement, so the script is written and
    // closed before the manager gets its path.
    std::ofstream(script) << "*CLS\n";

    CInstrumentCatalog catalog;
    // Declared between the catalog and the manager: on every return the manager goes first, then
    // this observer, then the catalog it observes.
    CResultClock clock(catalog.MeasurementResults);
    auto manager = std::make_unique<VQL::CKVBManager>(catalog, script, folder.string());
    manager->SyncControls();
    manager->SyncObservers();
    manager->Subscribe();
    manager->Operate();

    CInstrumentCatalog::sInstrumentConnection connection;
    if (!WaitLive(catalog.InstrumentList, [&](const CInstrumentCatalog::tInstrumentList& list) {
            for (const auto& c : list)
            {
                if (c.Resource == unit)
                {
                    connection = c;
                    return true;
                }
            }
            return false;
        }))
    {
        state.SkipWithError("the bench's main unit was not offered");
        return;
    }
    catalog.InstrumentCurrent.Set(connection);
    if (!WaitLive(catalog.PAInformation,
                  [](const CInstrumentCatalog::sProbeArrayInformation& pa) { return pa.ProbeList.size() == kProbes; }))
    {
        state.SkipWithError("the probe array was not found");
        return;
    }

    CInstrumentCatalog::sInstrumentState measure;
    measure.OperatingMode = CInstrumentCatalog::kOperatingMeasure;
    measure.RepeatMode = CInstrumentCatalog::kRepeatContinuous;

    std::vector<CResultClock::sSample> samples;
    double seconds = 0;
    for (auto _ : state)
    {
        // Results stay in the clock across iterations, so the size before the start marks where
        // this iteration's results begin.
        const std::size_t before = clock.Samples().size();
        catalog.InstrumentState.Set(measure);
        // The first result carries the configuration; the run is timed from then on.
        clock.WaitForCount(before + 1, 10s);
        const auto first = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(3s);
        catalog.InstrumentState.Set(CInstrumentCatalog::sInstrumentState());
        const auto end = std::chrono::steady_clock::now();
        const std::vector<CResultClock::sSample> all = clock.Samples();
        // Starts one past the first result. With before = 0 and 61 results, indices 1 to 60 are
        // looked at, which gives 60 samples for the timed window. If no result came, the loop body
        // doesn't run.
        for (std::size_t i = before + 1; i < all.size(); ++i)
        {
            if (all[i].Probes == kProbes)
                samples.push_back(all[i]);
        }
        seconds += std::chrono::duration<double>(end - first).count();
    }
    // The manager is stopped and destroyed before its folder is deleted. The error code overload
    // keeps a failed removal from throwing.
    manager->Stop();
    manager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    // The median and percentile below index into the vector, so at least one sample is needed.
    if (samples.empty())
    {
        state.SkipWithError("no measurement arrived");
        return;
    }
    std::vector<double> latencies;
    std::vector<double> intervals;
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        // Both values are in milliseconds: written at 5032.4 and ready at 5000 gives 32.4.
        // Intervals need the samples in arrival order, so they are collected here, before any
        // sorting; there is one fewer than there are samples.
        latencies.push_back(samples[i].WrittenMs - static_cast<double>(samples[i].ReadyMs));
        if (i > 0)
            intervals.push_back(samples[i].WrittenMs - samples[i - 1].WrittenMs);
    }
    std::sort(intervals.begin(), intervals.end());
    const double interval = intervals.empty() ? 0.0 : intervals[intervals.size() / 2];
    std::sort(latencies.begin(), latencies.end());
    // For an even count this is the upper of the two middle values: 60 samples give index 30, and
    // the 90th percentile index 54. Both indices stay below the size, even for a single sample.
    const double median = latencies[latencies.size() / 2];
    const double p90 = latencies[latencies.size() * 9 / 10];
    const double perSecond = static_cast<double>(samples.size()) / seconds;

    state.counters["results_per_s"] = perSecond;
    state.counters["median_latency_ms"] = median;
    state.counters["latency_ratio"] = median / kPollingPauseMs;
    std::printf("measurement loop: %.1f results/s of %d probes; latency result ready -> MeasurementResults: "
                "median %.2f ms, 90th percentile %.2f ms\n",
                perSecond, kProbes, median, p90);
    std::printf("median latency / polling pause (%.0f ms) = %.3f (target <= 1.5)\n", kPollingPauseMs,
                median / kPollingPauseMs);
    // For reference: a result becoming ready right after a poll waits up to one pause for the next.
    std::printf("median interval between two writes / polling pause = %.3f\n", interval / kPollingPauseMs);
}

// One iteration is enough, as it holds a window of 3 s with many results. Real time is used
// because this thread mostly sleeps while others work, so its CPU time would say little.
BENCHMARK(BM_MeasurementLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
