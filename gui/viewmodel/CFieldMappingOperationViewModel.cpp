#include "CFieldMappingOperationViewModel.h"

CFieldMappingOperationViewModel::CFieldMappingOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent)
    : COperationViewModel(rootContext, parent)
    , m_Operation(qobject_cast<CFieldMappingOperation*>(operation))
{
    m_Name = QStringLiteral("FieldMappingOperation");
}

CFieldMappingOperationViewModel::~CFieldMappingOperationViewModel() = default;

QString CFieldMappingOperationViewModel::helpName() const
{
    return QStringLiteral("mapping");
}

void CFieldMappingOperationViewModel::start() {}
void CFieldMappingOperationViewModel::stop() {}
void CFieldMappingOperationViewModel::load() {}
void CFieldMappingOperationViewModel::save() {}
void CFieldMappingOperationViewModel::loadParametersFromPreferences() {}
void CFieldMappingOperationViewModel::saveParametersToPreferences() {}
void CFieldMappingOperationViewModel::onNewMeasResults(CMeasurement*) {}
void CFieldMappingOperationViewModel::onDatasetChanged() {}
void CFieldMappingOperationViewModel::onTotalPositionsCountChanged(int) {}
void CFieldMappingOperationViewModel::onCurrentPositionChanged(int) {}
