#include "CAdvancedOperationViewModel.h"

CAdvancedOperationViewModel::CAdvancedOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent)
    : CChronologicalOperationViewModel(operation, rootContext, true, parent)
{
    m_Name = QStringLiteral("AdvancedOperation");
}

CAdvancedOperationViewModel::~CAdvancedOperationViewModel() = default;

CAdvancedOperation* CAdvancedOperationViewModel::Operation() const
{
    return static_cast<CAdvancedOperation*>(chronologicalOperation());
}

QString CAdvancedOperationViewModel::helpName() const
{
    return QStringLiteral("advanced");
}
