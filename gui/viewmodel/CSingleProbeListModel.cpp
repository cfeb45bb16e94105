/*
 * Adds only construction and destruction logging to CDatasetListModel; row counting and the
 * mapping of rows to results are inherited unchanged.
 */
#include "CSingleProbeListModel.h"

CSingleProbeListModel::CSingleProbeListModel(const CDataset* dataset, double gyroRatio,
                                             const CPreferences* preferences, QObject* parent)
    : CDatasetListModel(dataset, gyroRatio, preferences, parent)
{
    qCDebug(lcDatasetListModel) << "CSingleProbeListModel()";
}

CSingleProbeListModel::~CSingleProbeListModel()
{
    qCDebug(lcDatasetListModel) << "~CSingleProbeListModel()";
}
