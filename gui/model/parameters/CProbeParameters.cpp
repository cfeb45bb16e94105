/*
 * Holds the probe choice of a run and the counts that follow from it. The choice lives in the user
 * preferences, while the counts come from the connected instrument through
 * loadParmsFromProbeArray(). Each setter signals only a changed value, and none of them adjusts
 * another property.
 */
#include "parameters/CProbeParameters.h"

#include "instrument/CInstrument.h"
#include "instrument/CInstrumentProperties.h"
#include "preferences/CUserPreferences.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProbeParameters, "KVBGUI.Model.Parameters.CProbeParameters")

CProbeParameters::CProbeParameters(QObject* parent) : CParameters(parent)
{
    qCDebug(lcProbeParameters) << "CProbeParameters()";
}

CProbeParameters::~CProbeParameters()
{
    qCDebug(lcProbeParameters) << "~CProbeParameters()";
}

void CProbeParameters::setUseProbeArray(bool on)
{
    if (m_UseProbeArray == on)
        return;
    m_UseProbeArray = on;
    emit UseProbeArrayChanged(m_UseProbeArray);
}

void CProbeParameters::setSelectedProbeNumber(int probe)
{
    if (m_SelectedProbeNumber == probe)
        return;
    m_SelectedProbeNumber = probe;
    emit SelectedProbeNumberChanged(m_SelectedProbeNumber);
}

void CProbeParameters::setMeasProbesCount(int count)
{
    if (m_MeasProbesCount == count)
        return;
    m_MeasProbesCount = count;
    emit MeasProbesCountChanged(m_MeasProbesCount);
}

void CProbeParameters::setMaxProbeId(int probe)
{
    if (m_MaxProbeId == probe)
        return;
    m_MaxProbeId = probe;
    emit MaxProbeIdChanged(m_MaxProbeId);
}

void CProbeParameters::copyFrom(const CProbeParameters* other)
{
    if (other == nullptr)
        return;
    // All four values are copied, including the instrument-dependent counts, so no instrument is
    // needed.
    setUseProbeArray(other->UseProbeArray());
    setSelectedProbeNumber(other->SelectedProbeNumber());
    setMeasProbesCount(other->MeasProbesCount());
    setMaxProbeId(other->MaxProbeId());
}

void CProbeParameters::reset()
{
    // Restores the defaults in memory only; the preferences are not written.
    setUseProbeArray(true);
    setSelectedProbeNumber(1);
    setMeasProbesCount(0);
    setMaxProbeId(1);
}

void CProbeParameters::loadParameters()
{
    // The measured count and highest probe number are not preferences, so they keep their present
    // values here.
    CUserPreferences* prefs = userPreferences();
    setUseProbeArray(prefs->UseProbeArray());
    setSelectedProbeNumber(prefs->SelectedProbeNumber());
}

void CProbeParameters::saveParameters()
{
    CUserPreferences* prefs = userPreferences();
    prefs->setUseProbeArray(m_UseProbeArray);
    prefs->setSelectedProbeNumber(m_SelectedProbeNumber);
}

void CProbeParameters::loadParmsFromProbeArray(CInstrument* instrument)
{
    // Must run first, because the choice between array and single probe is read below. Without an
    // instrument the choice is still loaded and the counts stay as they were.
    loadParameters();
    if (instrument == nullptr)
        return;
    const int probes = instrument->InstrumentProperties()->ProbesCount();
    // For an array of 32 probes this is 32 when the whole array is used and 1 for a single probe;
    // the highest number is 32 either way. The selected number is not limited to that maximum.
    setMeasProbesCount(m_UseProbeArray ? probes : 1);
    setMaxProbeId(probes);
}
