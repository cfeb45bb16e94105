#pragma once

#include "parameters/CParameters.h"

#include <CInstrumentCatalog.h>

class CInstrument;

// The frequency range of a run (MHz: lowest, highest, central; ppm: half width around the
// centre) and the averaging count. The four frequency writes always store and signal; with
// SaveParmOnChangeToUserPref on, the central frequency and the relative range are also written
// through to the user preferences at every change.
class CRangeParameters : public CParameters
{
    Q_OBJECT
    Q_PROPERTY(bool SaveParmOnChangeToUserPref READ SaveParmOnChangeToUserPref WRITE setSaveParmOnChangeToUserPref NOTIFY SaveParmOnChangeToUserPrefChanged)
    Q_PROPERTY(int Averaging READ Averaging WRITE setAveraging NOTIFY AveragingChanged)
    Q_PROPERTY(double Fmin READ Fmin WRITE setFmin NOTIFY FminChanged)
    Q_PROPERTY(double Fmax READ Fmax WRITE setFmax NOTIFY FmaxChanged)
    Q_PROPERTY(double Fcentral READ Fcentral WRITE setFcentral NOTIFY FcentralChanged)
    Q_PROPERTY(double RelativeRange READ RelativeRange WRITE setRelativeRange NOTIFY RelativeRangeChanged)

public:
    using eInstrumentType = VQL::CInstrumentCatalog::eInstrumentType;

    // The main-unit type chooses the averaging preference and stays fixed for the object's life.
    CRangeParameters(eInstrumentType instrumentType, bool saveOnChangeToUserPref, QObject* parent = nullptr);
    ~CRangeParameters() override;

    eInstrumentType InstrumentType() const { return m_InstrumentType; }

    bool SaveParmOnChangeToUserPref() const { return m_SaveParmOnChangeToUserPref; }
    void setSaveParmOnChangeToUserPref(bool on);
    int Averaging() const { return m_Averaging; }
    void setAveraging(int averaging);
    double Fmin() const { return m_Fmin; }
    void setFmin(double mhz);
    double Fmax() const { return m_Fmax; }
    void setFmax(double mhz);
    double Fcentral() const { return m_Fcentral; }
    void setFcentral(double mhz);
    double RelativeRange() const { return m_RelativeRange; }
    void setRelativeRange(double ppm);

    // Averaging, Fmin, Fmax, Fcentral, RelativeRange; the write-through flag and the main-unit
    // type stay as they are.
    void copyFrom(const CRangeParameters* other);
    // Averaging 1 and every frequency NaN, without touching the user preferences.
    void reset();

    // Fcentral := the middle of [Fmin, Fmax] and RelativeRange := its half width in ppm; both NaN
    // when a bound is NaN.
    Q_INVOKABLE void computeFcentralRelativeRange();
    // Fmin and Fmax := Fcentral -/+ RelativeRange ppm; both NaN when either input is NaN.
    Q_INVOKABLE void computeFminFmax();

    // The user's averaging count for this main-unit type (1 for an unknown type).
    int userAveraging() const;
    // The factory averaging count for this main-unit type (1 for an unknown type).
    int defaultAveraging() const;

public slots:
    void loadParameters() override;
    void saveParameters() override;
    // The whole range of the instrument's probe array with the factory averaging.
    void loadFromProbeArray(CInstrument* instrument);
    // The field search's preset; false (with the averaging already set) when there is none.
    bool loadFromPreset();
    // The middle of the probe array's range with the minimal preset range; false, changing
    // nothing, when the array's bounds are not a positive increasing pair.
    bool loadFromProbeArrayMinRelativeRange(CInstrument* instrument);

signals:
    void SaveParmOnChangeToUserPrefChanged(bool on);
    void AveragingChanged(int averaging);
    void FminChanged(double mhz);
    void FmaxChanged(double mhz);
    void FcentralChanged(double mhz);
    void RelativeRangeChanged(double ppm);

private:
    bool m_SaveParmOnChangeToUserPref;
    int m_Averaging = 1;
    double m_Fmin;
    double m_Fmax;
    double m_Fcentral;
    double m_RelativeRange;
    const eInstrumentType m_InstrumentType;
};
