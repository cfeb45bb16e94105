#pragma once

#include "CChronologicalDatasetViewModel.h"

// The models of the advanced page: those of every chronological page and the 3-D chart's.
// GUI thread only.
class CAdvancedDatasetViewModel : public CChronologicalDatasetViewModel
{
    Q_OBJECT
    Q_PROPERTY(CAllProbeResultsListModel* Chart3DData READ Chart3DData CONSTANT)

public:
    explicit CAdvancedDatasetViewModel(CChronologicalOperation* operation, QObject* parent = nullptr);
    ~CAdvancedDatasetViewModel() override;

    CAllProbeResultsListModel* Chart3DData() const { return chart3DData(); }
};
