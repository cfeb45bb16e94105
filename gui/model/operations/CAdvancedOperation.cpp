/*
 * Gives the chronological operation the advanced name and its own logging category; the whole run
 * logic is inherited, and only creation and destruction are logged here.
 */
#include "operations/CAdvancedOperation.h"

#include "operations/COperationConstants.h"

Q_LOGGING_CATEGORY(lcAdvancedOperation, "KVBGUI.Model.Operations.CAdvancedOperation")

CAdvancedOperation::CAdvancedOperation(CInstrument* instrument, QObject* parent)
    : CChronologicalOperation(instrument, COperationConstants::advancedName(), &lcAdvancedOperation, parent)
{
    qCDebug(lcAdvancedOperation) << "CAdvancedOperation()";
}

CAdvancedOperation::~CAdvancedOperation()
{
    qCDebug(lcAdvancedOperation) << "~CAdvancedOperation()";
}
