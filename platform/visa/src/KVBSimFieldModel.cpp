/*
 * Computes a simulated magnet's proton resonance from its central field, probe offset and linear
 * drift, and draws the noise and fault events of acquisitions. The draws share one generator
 * seeded from the configuration, so the same seed and order of calls repeat a run.
 */
#include "KVBSimFieldModel.h"

namespace KVBSim
{

KVBSimFieldModel::KVBSimFieldModel(const KVBSimFieldConfig& config, int probeCount)
    : m_config(config), m_probeCount(probeCount), m_random(config.Seed)
{
}

double KVBSimFieldModel::TrueFrequencyMHz(int index, double hours) const
{
    double offsetPpm = 0.0;
    // A configured offset wins. An index beyond a non-empty list gets 0, and only an empty list
    // uses the gradient: three probes at 2 ppm give -2, 0 and +2.
    if (index >= 0 && index < static_cast<int>(m_config.ProbeOffsetsPpm.size()))
        offsetPpm = m_config.ProbeOffsetsPpm[static_cast<std::size_t>(index)];
    else if (m_config.ProbeOffsetsPpm.empty() && m_probeCount > 1)
        offsetPpm = m_config.GradientPpmPerProbe * (index - (m_probeCount - 1) / 2.0);
    const double ppm = offsetPpm + m_config.DriftPpmPerHour * hours;
    return kGammaProtonMHzPerT * m_config.CentralFieldT * (1.0 + ppm * 1e-6);
}

double KVBSimFieldModel::CentralFrequencyMHz(double hours) const
{
    return kGammaProtonMHzPerT * m_config.CentralFieldT * (1.0 + m_config.DriftPpmPerHour * hours * 1e-6);
}

double KVBSimFieldModel::NoiseFraction()
{
    if (m_config.NoisePpm <= 0.0)
        return 0.0;
    std::normal_distribution<double> noise(0.0, m_config.NoisePpm * 1e-6);
    return noise(m_random);
}

double KVBSimFieldModel::Uniform01()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
}

bool KVBSimFieldModel::Dropout()
{
    // The first test keeps a zero probability from consuming a random number.
    return m_config.DropoutProbability > 0.0 && Uniform01() < m_config.DropoutProbability;
}

bool KVBSimFieldModel::FewValid()
{
    return m_config.FewValidProbability > 0.0 && Uniform01() < m_config.FewValidProbability;
}

} // namespace KVBSim
