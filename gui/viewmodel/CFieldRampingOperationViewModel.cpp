#include "CFieldRampingOperationViewModel.h"

CFieldRampingOperationViewModel::CFieldRampingOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent)
    : COperationViewModel(rootContext, parent)
    , m_Operation(qobject_cast<CFieldRampingOperation*>(operation))
{
    m_Name = QStringLiteral("FieldRampingOperation");
}

CFieldRampingOperationViewModel::~CFieldRampingOperationViewModel() = default;

QString CFieldRampingOperationViewModel::helpName() const
{
    return QStringLiteral("ramping");
}

void CFieldRampingOperationViewModel::setSelectedProbeIndex(int) {}
QList<QObject*> CFieldRampingOperationViewModel::ProbeProperties() const { return {}; }
void CFieldRampingOperationViewModel::start() {}
void CFieldRampingOperationViewModel::stop() {}
void CFieldRampingOperationViewModel::loadParametersFromPreferences() {}
void CFieldRampingOperationViewModel::saveParametersToPreferences() {}
void CFieldRampingOperationViewModel::onNewPAInfo() {}
