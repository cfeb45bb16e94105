/*
 * Hands the operation to the chronological base with true, adding no state itself.
 */
#include "CAdvancedDatasetViewModel.h"

CAdvancedDatasetViewModel::CAdvancedDatasetViewModel(CChronologicalOperation* operation, QObject* parent)
    : CChronologicalDatasetViewModel(operation, true, parent)
{
}

CAdvancedDatasetViewModel::~CAdvancedDatasetViewModel() = default;
