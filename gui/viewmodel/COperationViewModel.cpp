#include "COperationViewModel.h"

#include <QQmlContext>

COperationViewModel::COperationViewModel(QQmlContext* rootContext, QObject* parent)
    : CPageViewModel(parent)
    , m_RootContext(rootContext)
{
}

COperationViewModel::~COperationViewModel() = default;

void COperationViewModel::initialize()
{
    loadParametersFromPreferences();
}

void COperationViewModel::loadParametersFromPreferences()
{
}

void COperationViewModel::saveParametersToPreferences()
{
}

QList<QObject*> COperationViewModel::probePropertiesOf(const CInstrument*)
{
    return {};
}

void COperationViewModel::storeUserPreferences()
{
}

QString COperationViewModel::askRecordFileToOpen()
{
    return {};
}

QString COperationViewModel::askRecordFileToSave(const COperation*)
{
    return {};
}

bool COperationViewModel::confirmDiscardUnsavedResults(const COperation*)
{
    return true;
}
