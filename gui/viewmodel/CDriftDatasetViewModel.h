#pragma once

#include "CChronologicalDatasetViewModel.h"

// The models of the drift page: those of every chronological page, without a 3-D chart.
// GUI thread only.
class CDriftDatasetViewModel : public CChronologicalDatasetViewModel
{
    Q_OBJECT

public:
    explicit CDriftDatasetViewModel(CChronologicalOperation* operation, QObject* parent = nullptr);
    ~CDriftDatasetViewModel() override;
};
