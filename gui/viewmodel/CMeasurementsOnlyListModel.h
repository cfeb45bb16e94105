#pragma once

#include "CDatasetListModel.h"

// One row per measurement, showing its first probe result: the measurement selector's model.
// GUI thread only.
class CMeasurementsOnlyListModel : public CDatasetListModel
{
    Q_OBJECT

public:
    CMeasurementsOnlyListModel(const CDataset* dataset, double gyroRatio, const CPreferences* preferences,
                               QObject* parent = nullptr);
    ~CMeasurementsOnlyListModel() override;
};
