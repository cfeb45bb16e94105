#pragma once

#include "CDatasetListModel.h"

// The probe results of one selected measurement, one row per probe: the table of the probe-array
// pages. GUI thread only.
class CSingleMeasurementListModel : public CDatasetListModel
{
    Q_OBJECT

public:
    CSingleMeasurementListModel(const CDataset* dataset, double gyroRatio, const CPreferences* preferences,
                                QObject* parent = nullptr);
    ~CSingleMeasurementListModel() override;

    // One row per probe result of a measurement (those of the first measurement).
    int datasetRowCount() const override;

    // The 1-based number of the measurement shown (1 at construction).
    int selectedMeasurement() const { return m_SelectedMeasurement; }
    // Selects the measurement to show; announces nothing, the caller reloads the model. A number
    // naming no measurement makes every row show NaN.
    Q_INVOKABLE void selectMeasurement(int number);

public slots:
    int measurementIndex(int row) const override;
    int probeIndex(int row) const override;

private:
    int m_SelectedMeasurement = 1;
};
