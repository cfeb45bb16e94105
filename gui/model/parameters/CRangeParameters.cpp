/*
 * Describes a frequency range in two forms, lower and upper limits in MHz or a centre with a
 * plus/minus width in ppm, and converts between them. The setters touch one value each, so every
 * loader fills one form and then runs the compute method for the other. NaN means "not set" and
 * spreads through the conversions. With write-through on, changes to centre and width go straight
 * to the user preferences; the limits are never stored there.
 */
#include "parameters/CRangeParameters.h"

#include "instrument/CInstrument.h"
#include "instrument/CInstrumentProperties.h"
#include "preferences/CSystemPreferences.h"
#include "preferences/CUserPreferences.h"
#include "utils/CUtils.h"

#include <QLoggingCategory>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcRangeParameters, "KVBGUI.Model.Parameters.CRangeParameters")

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// All frequencies start as NaN, so the range is unusable until a loader, a copy or the setters
// fill it. The flag decides whether later changes reach the preferences; the type selects which
// averaging preference applies.
CRangeParameters::CRangeParameters(eInstrumentType instrumentType, bool saveOnChangeToUserPref, QObject* parent)
    : CParameters(parent),
      m_SaveParmOnChangeToUserPref(saveOnChangeToUserPref),
      m_Fmin(kNaN),
      m_Fmax(kNaN),
      m_Fcentral(kNaN),
      m_RelativeRange(kNaN),
      m_InstrumentType(instrumentType)
{
    qCDebug(lcRangeParameters) << "CRangeParameters()";
}

CRangeParameters::~CRangeParameters()
{
    qCDebug(lcRangeParameters) << "~CRangeParameters()";
}

void CRangeParameters::setSaveParmOnChangeToUserPref(bool on)
{
    if (m_SaveParmOnChangeToUserPref == on)
        return;
    m_SaveParmOnChangeToUserPref = on;
    emit SaveParmOnChangeToUserPrefChanged(m_SaveParmOnChangeToUserPref);
}

void CRangeParameters::setAveraging(int averaging)
{
    if (m_Averaging == averaging)
        return;
    m_Averaging = averaging;
    emit AveragingChanged(m_Averaging);
}

void CRangeParameters::setFmin(double mhz)
{
    // No equality test, unlike the averaging setter: each call signals, even for the same value.
    m_Fmin = mhz;
    qCDebug(lcRangeParameters) << "Fmin : " << m_Fmin;
    emit FminChanged(m_Fmin);
}

void CRangeParameters::setFmax(double mhz)
{
    m_Fmax = mhz;
    qCDebug(lcRangeParameters) << "Fmax : " << m_Fmax;
    emit FmaxChanged(m_Fmax);
}

void CRangeParameters::setFcentral(double mhz)
{
    m_Fcentral = mhz;
    // Write-through happens before the signal, so a receiver that reads the preferences finds the
    // new centre.
    if (m_SaveParmOnChangeToUserPref)
        userPreferences()->setFcentral(m_Fcentral);
    qCDebug(lcRangeParameters) << "Fcentral : " << m_Fcentral;
    emit FcentralChanged(m_Fcentral);
}

void CRangeParameters::setRelativeRange(double ppm)
{
    m_RelativeRange = ppm;
    if (m_SaveParmOnChangeToUserPref)
        userPreferences()->setRelativeRange(m_RelativeRange);
    qCDebug(lcRangeParameters) << "Relative range measurement ppm: +/- " << m_RelativeRange;
    emit RelativeRangeChanged(m_RelativeRange);
}

void CRangeParameters::copyFrom(const CRangeParameters* other)
{
    if (other == nullptr)
        return;
    // The write-through flag and instrument type stay this object's own. If its flag is on, the
    // copied centre and width land in the preferences, NaN included.
    setAveraging(other->Averaging());
    setFmin(other->Fmin());
    setFmax(other->Fmax());
    setFcentral(other->Fcentral());
    setRelativeRange(other->RelativeRange());
}

void CRangeParameters::reset()
{
    // The defaults must not reach the user preferences. The flag is switched without its
    // signal and restored afterwards, so an object without write-through keeps none.
    const bool saveOnChange = m_SaveParmOnChangeToUserPref;
    m_SaveParmOnChangeToUserPref = false;
    setAveraging(1);
    setFmin(kNaN);
    setFmax(kNaN);
    setFcentral(kNaN);
    setRelativeRange(kNaN);
    m_SaveParmOnChangeToUserPref = saveOnChange;
}

void CRangeParameters::computeFcentralRelativeRange()
{
    if (!std::isnan(m_Fmin) && !std::isnan(m_Fmax))
    {
        // The centre must be set first, because the next line reads it. Limits of 99 and 101 MHz
        // give a centre of 100, and the half width of 1 MHz is then expressed in ppm of that
        // centre.
        setFcentral((m_Fmax + m_Fmin) * 0.5);
        setRelativeRange(CUtils::calculatePpm(m_Fcentral - m_Fmin, m_Fcentral));
    }
    else
    {
        // One missing limit makes both results undefined, so a stale centre can't stay beside new
        // limits.
        setFcentral(kNaN);
        setRelativeRange(kNaN);
    }
}

void CRangeParameters::computeFminFmax()
{
    if (!std::isnan(m_RelativeRange) && !std::isnan(m_Fcentral))
    {
        // The width is a half width: 10000 ppm of 100 MHz is 1 MHz, which gives limits of 99 and
        // 101 MHz.
        const double halfWidth = m_RelativeRange / 1e6 * m_Fcentral;
        setFmin(m_Fcentral - halfWidth);
        setFmax(halfWidth + m_Fcentral);
    }
    else
    {
        setFmin(kNaN);
        setFmax(kNaN);
    }
}

int CRangeParameters::userAveraging() const
{
    // Each of the two listed instrument types has its own stored averaging; any other type gets 1.
    // A new type needs a case here, in defaultAveraging() and in saveParameters().
    switch (m_InstrumentType)
    {
    case VQL::CInstrumentCatalog::kKVB5130:
        return userPreferences()->AveragingKVB5130();
    case VQL::CInstrumentCatalog::kRQ7310:
        return userPreferences()->AveragingRQ7310();
    default:
        return 1;
    }
}

int CRangeParameters::defaultAveraging() const
{
    switch (m_InstrumentType)
    {
    case VQL::CInstrumentCatalog::kKVB5130:
        return systemPreferences()->DefaultAveragingKVB5130();
    case VQL::CInstrumentCatalog::kRQ7310:
        return systemPreferences()->DefaultAveragingRQ7310();
    default:
        return 1;
    }
}

void CRangeParameters::loadParameters()
{
    CUserPreferences* prefs = userPreferences();
    const double fcentral = prefs->Fcentral();
    const double relativeRange = prefs->RelativeRange();
    // A stored NaN leaves the current value in place instead of erasing it; the limits are then
    // computed from whatever centre and width result.
    if (!std::isnan(fcentral))
        setFcentral(fcentral);
    if (!std::isnan(relativeRange))
        setRelativeRange(relativeRange);
    setAveraging(userAveraging());
    computeFminFmax();
}

void CRangeParameters::saveParameters()
{
    CUserPreferences* prefs = userPreferences();
    prefs->setFcentral(m_Fcentral);
    prefs->setRelativeRange(m_RelativeRange);
    // Averaging has no write-through, so this is where it gets stored. For a type without its own
    // preference it is not saved.
    switch (m_InstrumentType)
    {
    case VQL::CInstrumentCatalog::kKVB5130:
        prefs->setAveragingKVB5130(m_Averaging);
        break;
    case VQL::CInstrumentCatalog::kRQ7310:
        prefs->setAveragingRQ7310(m_Averaging);
        break;
    default:
        break;
    }
}

void CRangeParameters::loadFromProbeArray(CInstrument* instrument)
{
    if (instrument == nullptr)
        return;
    const CInstrumentProperties* properties = instrument->InstrumentProperties();
    // Here the limits are the source and the centre and width are derived, the reverse of
    // loadParameters(). Averaging comes from the system default, not from the user's value.
    setFmin(properties->FreqMin());
    setFmax(properties->FreqMax());
    setAveraging(defaultAveraging());
    computeFcentralRelativeRange();
}

bool CRangeParameters::loadFromPreset()
{
    // Averaging is updated even when the preset turns out to be incomplete and false is returned;
    // the frequencies then stay untouched.
    setAveraging(userAveraging());
    CUserPreferences* prefs = userPreferences();
    const double fcentral = prefs->PresetFcentral();
    const double relativeRange = prefs->PresetRelativeRange();
    if (std::isnan(fcentral) || std::isnan(relativeRange))
        return false;
    setFcentral(fcentral);
    setRelativeRange(relativeRange);
    computeFminFmax();
    return true;
}

bool CRangeParameters::loadFromProbeArrayMinRelativeRange(CInstrument* instrument)
{
    if (instrument == nullptr)
        return false;
    const CInstrumentProperties* properties = instrument->InstrumentProperties();
    const double low = properties->FreqMin();
    const double high = properties->FreqMax();
    // Everything is checked before the first setter, so a refusal changes nothing. Equal or
    // swapped limits are refused along with NaN and non-positive ones.
    if (std::isnan(low) || std::isnan(high) || !(low < high) || !(low > 0) || !(high > 0))
        return false;
    setFcentral((high + low) * 0.5);
    // Only the centre comes from the probe array; the width is the user's minimum. Limits of 90
    // and 110 MHz with 1000 ppm give 99.9 to 100.1 MHz. Averaging is left as it is.
    setRelativeRange(userPreferences()->MinimalPresetRelativeRange());
    computeFminFmax();
    return true;
}
