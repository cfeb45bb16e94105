#pragma once

#include "results/CMeasurement.h"

#include <QtGlobal>

#include <vector>

// The probe array every benchmark measures with: 32 probes, and the proton's gyromagnetic ratio
// in MHz per tesla.
constexpr int kProbes = 32;
constexpr double kGyroRatio = 42.577478;

// One measurement of a simulated 20-per-second run, as the instrument hands it over (values, no
// probe result objects): every probe drifting by 1 ppm per hour of the run, with a little noise.
inline CMeasurement* makeRunMeasurement(int position, quint64 timestamp, int probes)
{
    auto* measurement = new CMeasurement();
    measurement->setTimestamp(timestamp);
    measurement->setIndex(position + 1);
    const double hours = position / 72000.0;
    std::vector<sProbeResultValues> values(static_cast<std::size_t>(probes));
    for (int p = 0; p < probes; ++p)
    {
        sProbeResultValues& result = values[static_cast<std::size_t>(p)];
        result.ProbeNumber = p + 1;
        result.NbValidAcquisitions = 10;
        result.Frequency = (63.8 + p * 0.0001) * (1.0 + 1e-6 * hours) + 1e-7 * ((position * 7 + p) % 5);
        result.StdDev = 0.05;
    }
    measurement->setProbeResultValues(std::move(values));
    return measurement;
}
