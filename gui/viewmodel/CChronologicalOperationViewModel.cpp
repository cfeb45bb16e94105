#include "CChronologicalOperationViewModel.h"

CChronologicalOperationViewModel::CChronologicalOperationViewModel(COperation* operation, QQmlContext* rootContext,
                                                                   bool withChart3D, QObject* parent)
    : COperationViewModel(rootContext, parent)
    , m_Operation(qobject_cast<CChronologicalOperation*>(operation))
    , m_WithChart3D(withChart3D)
{
}

CChronologicalOperationViewModel::~CChronologicalOperationViewModel() = default;

void CChronologicalOperationViewModel::setDatasetViewModel(CChronologicalDatasetViewModel*) {}
void CChronologicalOperationViewModel::setExistDatasetViewModel(bool) {}
void CChronologicalOperationViewModel::setSelectedProbeIndex(int) {}
QList<QObject*> CChronologicalOperationViewModel::ProbeProperties() const { return {}; }
void CChronologicalOperationViewModel::start() {}
void CChronologicalOperationViewModel::stop() {}
void CChronologicalOperationViewModel::load() {}
void CChronologicalOperationViewModel::save() {}
void CChronologicalOperationViewModel::changeSlope() {}
void CChronologicalOperationViewModel::loadParametersFromPreferences() {}
void CChronologicalOperationViewModel::saveParametersToPreferences() {}
void CChronologicalOperationViewModel::onNewMeasResults(CMeasurement*) {}
void CChronologicalOperationViewModel::onOperationFinished() {}
void CChronologicalOperationViewModel::onDatasetUnloaded() {}
void CChronologicalOperationViewModel::onDatasetLoaded() {}
void CChronologicalOperationViewModel::onNewPAInfo() {}
