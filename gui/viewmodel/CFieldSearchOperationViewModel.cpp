#include "CFieldSearchOperationViewModel.h"

CFieldSearchOperationViewModel::CFieldSearchOperationViewModel(COperation* operation, QQmlContext* rootContext, QObject* parent)
    : COperationViewModel(rootContext, parent)
    , m_Operation(qobject_cast<CFieldSearchOperation*>(operation))
{
    m_Name = QStringLiteral("FieldSearchOperation");
}

CFieldSearchOperationViewModel::~CFieldSearchOperationViewModel() = default;

QString CFieldSearchOperationViewModel::helpName() const
{
    return QStringLiteral("search");
}

void CFieldSearchOperationViewModel::start() {}
void CFieldSearchOperationViewModel::stop() {}
void CFieldSearchOperationViewModel::loadParametersFromPreferences() {}
void CFieldSearchOperationViewModel::saveParametersToPreferences() {}
