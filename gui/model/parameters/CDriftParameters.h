/*
 * Declares an observable sample count that can be copied, reset, and exchanged with the user
 * preferences.
 */
#pragma once

#include "parameters/CParameters.h"

// The number of measurements in each drift-slope window.
class CDriftParameters : public CParameters
{
    Q_OBJECT
    Q_PROPERTY(int SlopeCalculationSamples READ SlopeCalculationSamples WRITE setSlopeCalculationSamples NOTIFY SlopeCalculationSamplesChanged)

public:
    explicit CDriftParameters(QObject* parent = nullptr);

    int SlopeCalculationSamples() const { return m_SlopeCalculationSamples; }
    // Takes the number without a range check; an equal value emits nothing, which stops two-way
    // bindings from looping.
    void setSlopeCalculationSamples(int samples);

    void copyFrom(const CDriftParameters* other);
    // No samples (0).
    void reset();

public slots:
    void loadParameters() override;
    void saveParameters() override;

signals:
    void SlopeCalculationSamplesChanged(int samples);

private:
    int m_SlopeCalculationSamples = 0;
};
