/*
 * Runs the life of the active operation: installing one first dismantles its predecessor and then
 * initializes the newcomer, while clearing stops after the dismantling. The quit question only
 * reads state and leaves the teardown to the caller.
 */
#include "operations/COperationsManager.h"

#include "operations/COperation.h"
#include "operations/COperationConstants.h"
#include "utils/CUtils.h"

COperationsManager::COperationsManager(QObject* parent) : QObject(parent) {}

COperationsManager::~COperationsManager()
{
    // The operation is released with the manager (it has no parent).
    delete m_CurrentOperation;
}

COperation* COperationsManager::getCurrentOperation() const
{
    return m_CurrentOperation;
}

void COperationsManager::setCurrentOperation(COperation* operation)
{
    l_TearDown();
    m_CurrentOperation = operation;
    if (m_CurrentOperation != nullptr)
        m_CurrentOperation->initialize();
}

void COperationsManager::clearCurrentOperation()
{
    l_TearDown();
}

bool COperationsManager::confirmQuitCurrentOperation() const
{
    if (m_CurrentOperation == nullptr)
        return true;
    if (!m_CurrentOperation->hasUnsavedResults() && !m_CurrentOperation->SessionInProgress())
        return true;
    return CUtils::askConfirmation(COperationConstants::leaveQuestion(), COperationConstants::leaveConsequence());
}

void COperationsManager::l_TearDown()
{
    if (m_CurrentOperation == nullptr)
        return;
    // The member is emptied before the steps below, so code they reach through
    // getCurrentOperation() finds null, not a half-dismantled operation. deleteLater() postpones
    // destruction to the event loop, which lets calls still running inside the operation return.
    COperation* operation = m_CurrentOperation;
    m_CurrentOperation = nullptr;
    operation->resetResults();
    operation->stop();
    operation->uninitialize();
    operation->deleteLater();
}
