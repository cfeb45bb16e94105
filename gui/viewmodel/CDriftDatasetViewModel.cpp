/*
 * Leaves the work to the chronological base; false declines the 3-D chart.
 */
#include "CDriftDatasetViewModel.h"

CDriftDatasetViewModel::CDriftDatasetViewModel(CChronologicalOperation* operation, QObject* parent)
    : CChronologicalDatasetViewModel(operation, false, parent)
{
}

CDriftDatasetViewModel::~CDriftDatasetViewModel() = default;
