#pragma once

#include "operations/COperation.h"
#include "parameters/CProbeParameters.h"
#include "parameters/CRangeParameters.h"
#include "parameters/CTargetParameters.h"

// Field ramping: measures the whole array or one probe continuously and shows one value,
// MainFrequency (MHz), against a target threshold while the magnet's field is ramped. Keeps no
// measurement. GUI thread only.
class CFieldRampingOperation : public COperation
{
    Q_OBJECT
    Q_PROPERTY(CProbeParameters* ProbeParameters READ ProbeParameters CONSTANT)
    Q_PROPERTY(CRangeParameters* RangeParameters READ RangeParameters CONSTANT)
    Q_PROPERTY(CTargetParameters* TargetParameters READ TargetParameters CONSTANT)
    Q_PROPERTY(double MainFrequency READ MainFrequency WRITE setMainFrequency NOTIFY MainFrequencyChanged)

public:
    explicit CFieldRampingOperation(CInstrument* instrument, QObject* parent = nullptr);
    ~CFieldRampingOperation() override;

    CProbeParameters* ProbeParameters() const { return m_ProbeParameters; }
    CRangeParameters* RangeParameters() const { return m_RangeParameters; }
    CTargetParameters* TargetParameters() const { return m_TargetParameters; }
    // MHz: the mean over the array, or the selected probe's frequency; NaN until a result.
    double MainFrequency() const { return m_MainFrequency; }
    void setMainFrequency(double mhz);

public slots:
    void initialize() override;
    void uninitialize() override;
    void resetResults() override;
    void start() override;
    void onNewMeasResults(CMeasurement* measurement);

signals:
    void MainFrequencyChanged(double mhz);

private:
    CProbeParameters* const m_ProbeParameters;
    CRangeParameters* const m_RangeParameters;
    CTargetParameters* const m_TargetParameters;
    double m_MainFrequency;
    QVector<QMetaObject::Connection> m_Connections;
};
