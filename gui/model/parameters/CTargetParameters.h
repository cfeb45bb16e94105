/*
 * Holds one threshold that loadParameters fills from the user preferences and saveParameters
 * writes back; in between, edits live only in this object.
 */
#pragma once

#include "parameters/CParameters.h"

// The field-ramping threshold (MHz), kept in the user preference Target.
class CTargetParameters : public CParameters
{
    Q_OBJECT
    Q_PROPERTY(double Threshold READ Threshold WRITE setThreshold NOTIFY ThresholdChanged)

public:
    explicit CTargetParameters(QObject* parent = nullptr);
    ~CTargetParameters() override;

    double Threshold() const { return m_Threshold; }
    void setThreshold(double mhz);

public slots:
    void loadParameters() override;
    void saveParameters() override;

signals:
    void ThresholdChanged(double mhz);

private:
    // Stays 0.0 until loadParameters or setThreshold supplies a value.
    double m_Threshold = 0.0;
};
