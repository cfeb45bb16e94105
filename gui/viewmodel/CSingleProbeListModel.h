#pragma once

#include "CDatasetListModel.h"

// One row per measurement of a single-probe run, showing its (only) probe result: the table of
// the single-probe pages. GUI thread only.
class CSingleProbeListModel : public CDatasetListModel
{
    Q_OBJECT

public:
    CSingleProbeListModel(const CDataset* dataset, double gyroRatio, const CPreferences* preferences,
                          QObject* parent = nullptr);
    ~CSingleProbeListModel() override;
};
