/*
 * Passes the dataset, the gyro ratio and the preferences on to CDatasetListModel and adds only
 * debug traces, so rows and roles come from the base.
 */
#include "CMeasurementsOnlyListModel.h"

CMeasurementsOnlyListModel::CMeasurementsOnlyListModel(const CDataset* dataset, double gyroRatio,
                                                       const CPreferences* preferences, QObject* parent)
    : CDatasetListModel(dataset, gyroRatio, preferences, parent)
{
    qCDebug(lcDatasetListModel) << "CMeasurementsOnlyListModel()";
}

CMeasurementsOnlyListModel::~CMeasurementsOnlyListModel()
{
    qCDebug(lcDatasetListModel) << "~CMeasurementsOnlyListModel()";
}
