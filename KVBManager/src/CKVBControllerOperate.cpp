// Search and measurement loop of CKVBController: configures the main unit for the requested
// state when it is not configured so already, starts the acquisition, polls the operation status
// register until a result is ready, fetches and publishes it, and repeats while the request is
// continuous.
#include "CKVBController.h"

#include "CException.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace VQL {

namespace {

// Operation condition: an acquisition is running.
constexpr std::uint16_t kAcquisitionRunningBit = 0x400;
// Operation condition: a search is running and its progress can be read.
constexpr std::uint16_t kSearchRunningBit = 0x8;
// Operation event (cleared by reading): a result is ready to be fetched.
constexpr std::uint16_t kResultReadyBit = 0x200;

constexpr Instrument::sStatusRegister kOperationCondition{Instrument::kStatusOperation, Instrument::kStatusCondition};
constexpr Instrument::sStatusRegister kOperationEvent{Instrument::kStatusOperation, Instrument::kStatusEvent};

// Frequencies are compared as bit patterns, so that two NaN (no limit) compare equal.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The repeat mode only matters to the start of the acquisition, so it is not compared.
bool SameConfiguration(const CInstrumentCatalog::sInstrumentState& a, const CInstrumentCatalog::sInstrumentState& b)
{
    return a.OperatingMode == b.OperatingMode && a.SelectionMode == b.SelectionMode &&
           a.SelectedProbe == b.SelectedProbe && SameBits(a.FreqMin, b.FreqMin) && SameBits(a.FreqMax, b.FreqMax) &&
           a.NbAveragedMeasurements == b.NbAveragedMeasurements;
}

} // namespace

void CKVBController::l_OperateWithInstrument()
{
    l_Trace("VQL::CKVBController::l_OperateWithInstrument", VQL_LOCATION);
    const bool search = m_RequestedState.OperatingMode == CInstrumentCatalog::kOperatingSearch;
    const bool continuous = m_RequestedState.RepeatMode == CInstrumentCatalog::kRepeatContinuous;
    const auto pause = std::chrono::milliseconds(search ? m_SearchPollingPauseMs : m_MeasurementPollingPauseMs);
    bool delivered = false;
    // The unit may finish another acquisition between the event read and the fetch: the fetch
    // then returns that newer result, and the next event announces the result already taken.
    // Such a repeat is recognised by its time value (0 tells nothing).
    std::uint64_t lastTimestamp = 0;

    try
    {
        if (m_Instrument == nullptr)
            throw sControllerError(CKVBManagerCatalog::kSoftwareError, "Given instrument pointer is null", VQL_LOCATION);
        if (m_PAChannel.Address.empty())
            throw sControllerError(CKVBManagerCatalog::kSoftwareError, "No available PA", VQL_LOCATION);

        sControllerError configurationError;
        if (!l_ConfigureForOperation(configurationError))
            throw configurationError;
        // A probe array whose memory names no probe for this kind of run delivers nothing that
        // could be published.
        if (m_ConfiguredProbeCount == 0)
            throw sControllerError(CKVBManagerCatalog::kSoftwareError, "No available PA", VQL_LOCATION);

        std::uint16_t condition = 0;
        std::uint16_t events = 0;
        auto readRegisters = [&] {
            if (!m_Instrument->StatusGet(kOperationCondition, condition) || !m_Instrument->StatusGet(kOperationEvent, events))
                throw sControllerError(CKVBManagerCatalog::kInstrumentError, "Could not read status operation register",
                                       VQL_LOCATION);
        };

        // A result latched by an earlier run (after its last poll, before its abort) must not be
        // taken for this run's first result: reading the event register clears it.
        if (!m_Instrument->StatusGet(kOperationEvent, events))
            throw sControllerError(CKVBManagerCatalog::kInstrumentError, "Could not read status operation register",
                                   VQL_LOCATION);

        if (!m_Instrument->Initiate(continuous))
            throw sControllerError(CKVBManagerCatalog::kInstrumentError, "Could not initiate measurements", VQL_LOCATION);

        do
        {
            readRegisters();
            while (!IsStopRequested() && (condition & kAcquisitionRunningBit) != 0 && (events & kResultReadyBit) == 0)
            {
                if ((condition & kSearchRunningBit) != 0)
                {
                    std::uint8_t progress = 0;
                    double value = 0.0;
                    if (!m_Instrument->GetSearchProgress(progress, value))
                        throw sControllerError(CKVBManagerCatalog::kInstrumentError, "Could not read search progress",
                                               VQL_LOCATION);
                    m_SearchProgressControl.Set(progress);
                }
                std::this_thread::sleep_for(pause);
                readRegisters();
            }
            if (IsStopRequested() || (events & kResultReadyBit) == 0)
                break;

            if (search)
            {
                std::vector<double> flux;
                Instrument::eUnits units = Instrument::kMAHZ;
                if (!m_Instrument->MeasurementsGet(m_ConfiguredProbeCount, flux, units))
                    throw sControllerError(CKVBManagerCatalog::kInstrumentError, "Could not fetch search result", VQL_LOCATION);
                if (flux.empty() || units != m_WorkingUnit)
                    throw sControllerError(CKVBManagerCatalog::kInstrumentError, "Invalid search result", VQL_LOCATION);
                double mean = 0.0;
                double deviation = 0.0;
                l_ComputeStatistics(flux, mean, deviation);
                CInstrumentCatalog::sSearchResult result;
                result.Frequency = mean;
                result.StdDev = static_cast<float>(deviation);
                m_SearchResultControl.Set(result);
            }
            else
            {
                Instrument::sFetchSelection selection;
                selection.Flux = true;
                selection.Sigma = true;
                selection.Uniformity = true;
                selection.Channel = true;
                selection.Time = true;
                selection.Status = true;
                selection.VLM = true;
                Instrument::sFetchResult fetched;
                Instrument::eUnits units = Instrument::kMAHZ;
                if (!m_Instrument->MeasurementsGet(m_ConfiguredProbeCount, selection, fetched, units))
                    throw sControllerError(CKVBManagerCatalog::kInstrumentError, "Could not fetch result", VQL_LOCATION);

                // Every probe must have got every item: a short reply leaves zero-filled probes
                // behind, which are no measurements.
                const std::uint32_t n = m_ConfiguredProbeCount;
                const Instrument::sFetchDelivered& got = fetched.Delivered;
                bool valid = n > 0 && fetched.Probes.size() == n && units == m_WorkingUnit && got.Flux >= n && got.Sigma >= n &&
                             got.Uniformity >= n && got.Channel >= n && got.Time >= n && got.Status >= n && got.VLM >= n;
                for (std::size_t i = 0; valid && i < fetched.Probes.size(); ++i)
                    valid = !fetched.Probes[i].Channel.empty();
                if (!valid)
                    throw sControllerError(CKVBManagerCatalog::kInstrumentError, "Invalid search result", VQL_LOCATION);

                CInstrumentCatalog::sMeasurementResults results;
                results.Timestamp = fetched.Probes.front().Time;
                results.Measurements.reserve(fetched.Probes.size());
                for (const Instrument::sFetchProbeResult& probe : fetched.Probes)
                {
                    CInstrumentCatalog::sProbeMeasurement measurement;
                    measurement.ProbeNumber = probe.Channel.back();
                    measurement.Frequency = probe.Flux;
                    measurement.NbValid = static_cast<std::uint32_t>(probe.VLM);
                    measurement.StdDev = probe.Sigma;
                    results.Measurements.push_back(measurement);
                }
                if (!delivered || results.Timestamp == 0 || results.Timestamp != lastTimestamp)
                    m_MeasurementResultsControl.Set(results);
                lastTimestamp = results.Timestamp;
            }
            delivered = true;
        } while (!IsStopRequested() && (condition & kAcquisitionRunningBit) != 0 && continuous);
    }
    catch (const sControllerError& error)
    {
        l_SendError(error);
    }

    // A run that delivered nothing (stopped before its first result, failed, or ended by the main
    // unit) still answers with the empty result of its kind.
    if (delivered)
        return;
    if (search)
        m_SearchResultControl.Set(CInstrumentCatalog::sSearchResult());
    else
        m_MeasurementResultsControl.Set(CInstrumentCatalog::sMeasurementResults());
}

bool CKVBController::l_ConfigureForOperation(sControllerError& error)
{
    l_Trace("VQL::CKVBController::l_ConfigureForOperation", VQL_LOCATION);
    const sInstrumentState& requested = m_RequestedState;
    if (SameConfiguration(requested, m_LastAppliedState))
    {
        l_SendLogMessage(CInstrumentCatalog::kLogDebug, "No reconfiguration needed", VQL_LOCATION);
        m_LastAppliedState = requested;
        return true;
    }
    l_SendLogMessage(CInstrumentCatalog::kLogDebug, "Reconfiguration needed", VQL_LOCATION);

    const bool search = requested.OperatingMode == CInstrumentCatalog::kOperatingSearch;
    // Nothing is remembered as applied until every step has succeeded, so that a failed
    // configuration is made again by the next run.
    try
    {
        if (!m_Instrument->ChannelsSetLimitedListState(search))
            throw sControllerError(CKVBManagerCatalog::kInstrumentError, "Could not set limited list state", VQL_LOCATION);

        Instrument::tChannel channel = m_PAChannel.Address;
        std::uint8_t probeCount = 0;
        switch (requested.SelectionMode)
        {
        case CInstrumentCatalog::kSelectProbeArray:
            probeCount = search ? m_SearchProbeCount : m_MeasurementProbeCount;
            break;
        case CInstrumentCatalog::kSelectOneProbe:
            channel.push_back(requested.SelectedProbe);
            probeCount = 1;
            break;
        default:
            throw sControllerError(CKVBManagerCatalog::kSoftwareError, "Unhandled selection mode", VQL_LOCATION);
        }
        if (!m_Instrument->ChannelsSelect(Instrument::tChannelList{channel}))
            throw sControllerError(CKVBManagerCatalog::kInstrumentError, "Could not select camera", VQL_LOCATION);
        m_ConfiguredProbeCount = probeCount;

        if (!m_Instrument->ParmSearchLimitsSet(requested.FreqMin, requested.FreqMax))
            throw sControllerError(CKVBManagerCatalog::kInstrumentError, "Could not set search limits", VQL_LOCATION);

        Instrument::sAveragingParms averaging;
        if (requested.NbAveragedMeasurements > 1)
        {
            averaging.Mode = Instrument::kAveragingRepeat;
            averaging.Count = requested.NbAveragedMeasurements;
        }
        else
        {
            averaging.Mode = Instrument::kAveragingOff;
            averaging.Count = 1;
        }
        if (!m_Instrument->ParmAveragingSet(averaging))
            throw sControllerError(CKVBManagerCatalog::kInstrumentError, "Could not set measurement averaging", VQL_LOCATION);
    }
    catch (const sControllerError& failure)
    {
        error = failure;
        return false;
    }
    m_LastAppliedState = requested;
    return true;
}

void CKVBController::l_ComputeStatistics(const std::vector<double>& values, double& mean, double& relativeDeviation)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    mean = kNaN;
    relativeDeviation = kNaN;

    double sum = 0.0;
    std::size_t count = 0;
    for (double value : values)
    {
        if (std::isnan(value))
            continue;
        sum += value;
        ++count;
    }
    if (count == 0)
        return;
    mean = sum / static_cast<double>(count);
    if (count < 2)
        return;

    double squares = 0.0;
    for (double value : values)
    {
        if (std::isnan(value))
            continue;
        squares += (value - mean) * (value - mean);
    }
    relativeDeviation = std::sqrt(squares / static_cast<double>(count - 1)) / mean * 1000000.0;
}

} // namespace VQL
