/*
 * Gives the chronological operation the drift name and its own logging category; everything else
 * is inherited, and only creation and destruction are logged here.
 */
#include "operations/CDriftOperation.h"

#include "operations/COperationConstants.h"

Q_LOGGING_CATEGORY(lcDriftOperation, "KVBGUI.Model.Operations.CDriftOperation")

CDriftOperation::CDriftOperation(CInstrument* instrument, QObject* parent)
    : CChronologicalOperation(instrument, COperationConstants::driftName(), &lcDriftOperation, parent)
{
    qCDebug(lcDriftOperation) << "CDriftOperation()";
}

CDriftOperation::~CDriftOperation()
{
    qCDebug(lcDriftOperation) << "~CDriftOperation()";
}
