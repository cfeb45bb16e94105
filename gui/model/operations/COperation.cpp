/*
 * Holds the state the pages bind to and turns the instrument's signals into it: a status sets
 * progress and readiness, and a stopping error ends the running measurement through the virtual
 * stop(). The setters return early on an unchanged value and store before they emit, so a handler
 * that reads the property back sees the new value. A remote start passes the state checks and the
 * question about unsaved results before it reaches the derived class's start().
 */
#include "operations/COperation.h"

#include "CApplication.h"
#include "CServices.h"
#include "instrument/CInstrumentProperties.h"
#include "operations/COperationConstants.h"
#include "preferences/CPreferences.h"
#include "utils/CUtils.h"

#include <QLoggingCategory>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcOperation, "KVBGUI.COperation")

COperation::COperation(CInstrument* instrument, QObject* parent)
    : QObject(parent),
      m_Instrument(instrument),
      m_OperationGyroRatio(std::numeric_limits<double>::quiet_NaN())
{
    // Without an instrument the probe count stays 0, the gyro ratio stays NaN and no signal is
    // connected.
    if (m_Instrument == nullptr)
        return;
    m_OperationProbesCount = m_Instrument->InstrumentProperties()->ProbesCount();
    m_OperationGyroRatio = m_Instrument->InstrumentProperties()->GyroRatio();
    // Both slots are virtual, so these connections already reach an override such as
    // CNormalizationOperation::onNewError; connecting the same signal again in a derived class
    // would run it twice per emission.
    connect(m_Instrument, &CInstrument::newError, this, &COperation::onNewError);
    connect(m_Instrument, &CInstrument::newInstrumentStatus, this, &COperation::onNewInstrumentStatus);
}

COperation::~COperation() = default;

void COperation::setName(const QString& name)
{
    if (m_Name == name)
        return;
    m_Name = name;
    emit NameChanged(m_Name);
}

void COperation::setSessionInProgress(bool on)
{
    if (m_SessionInProgress == on)
        return;
    m_SessionInProgress = on;
    emit SessionInProgressChanged(on);
}

void COperation::setMeasurementInProgress(bool on)
{
    if (m_MeasurementInProgress == on)
        return;
    m_MeasurementInProgress = on;
    emit MeasurementInProgressChanged(on);
}

void COperation::setReadyToOperate(bool on)
{
    if (m_ReadyToOperate == on)
        return;
    m_ReadyToOperate = on;
    emit ReadyToOperateChanged(on);
}

void COperation::setProgressPercent(int percent)
{
    if (m_ProgressPercent == percent)
        return;
    m_ProgressPercent = percent;
    emit ProgressPercentChanged(percent);
}

void COperation::setOperationProbesCount(int count)
{
    if (m_OperationProbesCount == count)
        return;
    m_OperationProbesCount = count;
    emit OperationProbesCountChanged(count);
}

void COperation::setOperationGyroRatio(double ratio)
{
    // NaN compares unequal even to itself, so the initial NaN gives way to any ratio, and setting
    // NaN over NaN still emits.
    if (m_OperationGyroRatio == ratio)
        return;
    m_OperationGyroRatio = ratio;
    emit OperationGyroRatioChanged(ratio);
}

void COperation::stop()
{
    if (m_Instrument != nullptr)
        m_Instrument->stop();
    // The measurement flag falls before the session flag, so a handler of
    // MeasurementInProgressChanged still finds SessionInProgress as it was during the run.
    setMeasurementInProgress(false);
    setSessionInProgress(false);
    qCInfo(lcOperation) << "Stop current operation.";
}

bool COperation::hasUnsavedResults() const
{
    return false;
}

void COperation::onNewError(VQL::CInstrumentCatalog::sError error)
{
    if (isStoppingError(error) && m_MeasurementInProgress)
        stop();
}

void COperation::onNewInstrumentStatus(VQL::CInstrumentCatalog::sInstrumentStatus status)
{
    setProgressPercent(status.SearchProgress);
    setReadyToOperate(status.State == VQL::CInstrumentCatalog::kReady);
}

void COperation::onRemoteTrigerred()
{
    // The same conditions as the page's Start button: a remote start must not begin what the
    // user could not (a measurement of an unready instrument, of no probe, of no position).
    if (m_MeasurementInProgress || !m_ReadyToOperate || !canStartRemotely() || !confirmStartOfNewRun())
        return;
    start();
}

bool COperation::confirmStartOfNewRun()
{
    // A second request during the open question is refused, not queued; the first answer alone
    // decides.
    if (m_AskingToStart)
        return false;
    if (m_SessionInProgress || !hasUnsavedResults())
        return true;
    m_AskingToStart = true;
    const bool confirmed =
        CUtils::askConfirmation(COperationConstants::leaveQuestion(), COperationConstants::leaveConsequence());
    m_AskingToStart = false;
    return confirmed;
}

bool COperation::canStartRemotely() const
{
    return true;
}

void COperation::updateReadyToOperate()
{
    // Reads the current status directly, because newInstrumentStatus tells only of statuses that
    // arrive after the connection. A null instrument gives not ready.
    setReadyToOperate(m_Instrument != nullptr && m_Instrument->Status() == CInstrument::kReady);
}

bool COperation::isStoppingError(const VQL::CInstrumentCatalog::sError& error)
{
    return error.Code == -1 || error.Code == -2;
}

CUserPreferences* COperation::userPreferences()
{
    return CApplication::instance()->Services()->Preferences()->UserPreferences();
}

CSystemPreferences* COperation::systemPreferences()
{
    return CApplication::instance()->Services()->Preferences()->SystemPreferences();
}
