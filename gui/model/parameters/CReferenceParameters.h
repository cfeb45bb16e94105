#pragma once

#include "parameters/CParameters.h"

// The reference of a normalization: the reference frequency (MHz), whether it is the average of
// the probe array, and the tolerance (ppm). Not kept in the preferences.
class CReferenceParameters : public CParameters
{
    Q_OBJECT
    Q_PROPERTY(double ReferenceFreq READ ReferenceFreq WRITE setReferenceFreq NOTIFY ReferenceFreqChanged)
    Q_PROPERTY(bool UsePAAverage READ UsePAAverage WRITE setUsePAAverage NOTIFY UsePAAverageChanged)
    Q_PROPERTY(double RelativeTolerance READ RelativeTolerance WRITE setRelativeTolerance NOTIFY RelativeToleranceChanged)

public:
    explicit CReferenceParameters(QObject* parent = nullptr);

    double ReferenceFreq() const { return m_ReferenceFreq; }
    void setReferenceFreq(double mhz);
    bool UsePAAverage() const { return m_UsePAAverage; }
    void setUsePAAverage(bool on);
    double RelativeTolerance() const { return m_RelativeTolerance; }
    void setRelativeTolerance(double ppm);

public slots:
    void loadParameters() override {}
    void saveParameters() override {}

signals:
    void ReferenceFreqChanged(double mhz);
    void UsePAAverageChanged(bool on);
    void RelativeToleranceChanged(double ppm);

private:
    double m_ReferenceFreq;
    bool m_UsePAAverage = true;
    double m_RelativeTolerance = 0.1;
};
