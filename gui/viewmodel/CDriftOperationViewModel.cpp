#include "CDriftOperationViewModel.h"

CDriftOperationViewModel::CDriftOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent)
    : CChronologicalOperationViewModel(operation, rootContext, false, parent)
{
    m_Name = QStringLiteral("DriftOperation");
}

CDriftOperationViewModel::~CDriftOperationViewModel() = default;

CDriftOperation* CDriftOperationViewModel::Operation() const
{
    return static_cast<CDriftOperation*>(chronologicalOperation());
}

QString CDriftOperationViewModel::helpName() const
{
    return QStringLiteral("drift");
}
