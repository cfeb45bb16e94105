#include "CPositioningOperationViewModel.h"

CPositioningOperationViewModel::CPositioningOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent)
    : COperationViewModel(rootContext, parent)
    , m_Operation(qobject_cast<CPositioningOperation*>(operation))
{
    m_Name = QStringLiteral("PositioningOperation");
}

CPositioningOperationViewModel::~CPositioningOperationViewModel() = default;

QString CPositioningOperationViewModel::helpName() const
{
    return QStringLiteral("positioning");
}

void CPositioningOperationViewModel::start() {}
void CPositioningOperationViewModel::stop() {}
void CPositioningOperationViewModel::loadParametersFromPreferences() {}
void CPositioningOperationViewModel::saveParametersToPreferences() {}
void CPositioningOperationViewModel::onNewMeasResults(CMeasurement*) {}
void CPositioningOperationViewModel::onDatasetChanged() {}
