#pragma once

#include "operations/COperation.h"
#include "parameters/CRangeParameters.h"
#include "results/CDataset.h"

// Positioning aid: measures the whole probe array continuously and collects the measurements of
// the session in a dataset for a live chart. Stores nothing in files. GUI thread only.
class CPositioningOperation : public COperation
{
    Q_OBJECT
    Q_PROPERTY(CRangeParameters* RangeParameters READ RangeParameters WRITE setRangeParameters NOTIFY RangeParametersChanged)
    Q_PROPERTY(CDataset* Dataset READ Dataset CONSTANT)
    Q_PROPERTY(int MeasureIndex READ MeasureIndex WRITE setMeasureIndex NOTIFY MeasureIndexChanged)

public:
    explicit CPositioningOperation(CInstrument* instrument, QObject* parent = nullptr);
    ~CPositioningOperation() override;

    CRangeParameters* RangeParameters() const { return m_RangeParameters; }
    // Copies the given object's values.
    void setRangeParameters(CRangeParameters* parameters);
    // Only the measurement list is used.
    CDataset* Dataset() const { return m_Dataset; }
    // Index of the next measurement; counts on across sessions.
    int MeasureIndex() const { return m_MeasureIndex; }
    void setMeasureIndex(int index);

public slots:
    void initialize() override;
    void uninitialize() override;
    void resetResults() override;
    void start() override;
    void onNewMeasResults(CMeasurement* measurement);

signals:
    void RangeParametersChanged(CRangeParameters* parameters);
    void MeasureIndexChanged(int index);
    void newMeasResults(CMeasurement* measurement);
    // The dataset was emptied or got its first measurement: views reload it whole.
    void datasetChanged();

private:
    CRangeParameters* const m_RangeParameters;
    CDataset* const m_Dataset;
    int m_MeasureIndex = 1;
    QVector<QMetaObject::Connection> m_Connections;
};
