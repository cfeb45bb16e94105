/*
 * Moves the slope sample count between this object, another one and the user preferences, with the
 * setter as the single path that changes it and signals.
 */
#include "parameters/CDriftParameters.h"

#include "preferences/CUserPreferences.h"

CDriftParameters::CDriftParameters(QObject* parent) : CParameters(parent) {}

void CDriftParameters::setSlopeCalculationSamples(int samples)
{
    if (m_SlopeCalculationSamples == samples)
        return;
    m_SlopeCalculationSamples = samples;
    emit SlopeCalculationSamplesChanged(m_SlopeCalculationSamples);
}

void CDriftParameters::copyFrom(const CDriftParameters* other)
{
    if (other == nullptr)
        return;
    setSlopeCalculationSamples(other->SlopeCalculationSamples());
}

void CDriftParameters::reset()
{
    // Only this object changes; the stored preference keeps its value until saveParameters() runs.
    setSlopeCalculationSamples(0);
}

void CDriftParameters::loadParameters()
{
    setSlopeCalculationSamples(userPreferences()->SlopeCalculationSamples());
}

void CDriftParameters::saveParameters()
{
    userPreferences()->setSlopeCalculationSamples(m_SlopeCalculationSamples);
}
