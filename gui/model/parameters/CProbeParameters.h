#pragma once

#include "parameters/CParameters.h"

class CInstrument;

// Which probes a run measures: the whole array or one selected probe; also how many probes the
// run carries and the highest probe number of the array.
class CProbeParameters : public CParameters
{
    Q_OBJECT
    Q_PROPERTY(bool UseProbeArray READ UseProbeArray WRITE setUseProbeArray NOTIFY UseProbeArrayChanged)
    Q_PROPERTY(int SelectedProbeNumber READ SelectedProbeNumber WRITE setSelectedProbeNumber NOTIFY SelectedProbeNumberChanged)
    Q_PROPERTY(int MeasProbesCount READ MeasProbesCount WRITE setMeasProbesCount NOTIFY MeasProbesCountChanged)
    Q_PROPERTY(int MaxProbeId READ MaxProbeId WRITE setMaxProbeId NOTIFY MaxProbeIdChanged)

public:
    explicit CProbeParameters(QObject* parent = nullptr);
    ~CProbeParameters() override;

    bool UseProbeArray() const { return m_UseProbeArray; }
    void setUseProbeArray(bool on);
    int SelectedProbeNumber() const { return m_SelectedProbeNumber; }
    void setSelectedProbeNumber(int probe);
    int MeasProbesCount() const { return m_MeasProbesCount; }
    void setMeasProbesCount(int count);
    int MaxProbeId() const { return m_MaxProbeId; }
    void setMaxProbeId(int probe);

    void copyFrom(const CProbeParameters* other);
    // Whole array, probe 1, no measured probes, highest probe 1.
    void reset();

public slots:
    void loadParameters() override;
    void saveParameters() override;
    // loadParameters, then, with an instrument, the probe counts from its probe array.
    void loadParmsFromProbeArray(CInstrument* instrument);

signals:
    void UseProbeArrayChanged(bool on);
    void SelectedProbeNumberChanged(int probe);
    void MeasProbesCountChanged(int count);
    void MaxProbeIdChanged(int probe);

private:
    bool m_UseProbeArray = true;
    int m_SelectedProbeNumber = 1;
    int m_MeasProbesCount = 0;
    int m_MaxProbeId = 1;
};
