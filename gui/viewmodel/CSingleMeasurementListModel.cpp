/*
 * Maps table rows to dataset positions for one chosen measurement: the row picks the probe, while
 * the measurement index is the same for the whole table.
 */
#include "CSingleMeasurementListModel.h"

CSingleMeasurementListModel::CSingleMeasurementListModel(const CDataset* dataset, double gyroRatio,
                                                         const CPreferences* preferences, QObject* parent)
    : CDatasetListModel(dataset, gyroRatio, preferences, parent)
{
    qCDebug(lcDatasetListModel) << "CSingleMeasurementListModel()";
}

CSingleMeasurementListModel::~CSingleMeasurementListModel()
{
    qCDebug(lcDatasetListModel) << "~CSingleMeasurementListModel()";
}

int CSingleMeasurementListModel::datasetRowCount() const
{
    // Without data the table is empty, and probeCount() is not asked.
    return hasData() ? probeCount() : 0;
}

void CSingleMeasurementListModel::selectMeasurement(int number)
{
    m_SelectedMeasurement = number;
}

int CSingleMeasurementListModel::measurementIndex(int /*row*/) const
{
    // Converts the 1-based number to a 0-based index, so selection 3 gives 2; -1 stands for no
    // measurement when there is no data.
    return hasData() ? m_SelectedMeasurement - 1 : -1;
}

int CSingleMeasurementListModel::probeIndex(int row) const
{
    return hasData() ? row : -1;
}
