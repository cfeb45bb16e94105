#ifndef KVBTOOL_KVBSIMFIELDMODEL_H
#define KVBTOOL_KVBSIMFIELDMODEL_H

#include "KVBSimBenchConfig.h"

#include <random>

namespace KVBSim
{

// The magnet as the probes of one main unit see it: a central field, a per-probe offset
// (gradient), a drift since the bench started, and the noise and dropouts of acquisitions.
// Not thread-safe: the owning main unit calls it under its mutex.
class KVBSimFieldModel
{
public:
    // Proton gyromagnetic ratio in MHz per tesla.
    static constexpr double kGammaProtonMHzPerT = 42.57747892;

    KVBSimFieldModel(const KVBSimFieldConfig& config, int probeCount);

    // Proton resonance (MHz) of probe `index` (0-based) `hours` after the bench started.
    double TrueFrequencyMHz(int index, double hours) const;
    // Resonance at the array's centre (for modules other than the probe array).
    double CentralFrequencyMHz(double hours) const;
    // One acquisition's relative noise (a fraction, not ppm).
    double NoiseFraction();
    bool Dropout();
    bool FewValid();
    double Uniform01();

    const KVBSimFieldConfig& Config() const { return m_config; }

private:
    KVBSimFieldConfig m_config;
    int m_probeCount;
    std::mt19937 m_random;
};

} // namespace KVBSim

#endif
