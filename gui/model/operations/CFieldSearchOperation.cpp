/*
 * Runs one field search at a time and turns its outcome into a preset. start() sends the range to
 * the instrument, status messages move the progress, and onNewSearchResult() stores frequency and
 * deviation and closes the session. SavedAsPreset links the two halves: a found frequency clears
 * it, which makes hasUnsavedResults() true until saveAsPreset() has stored the result.
 */
#include "operations/CFieldSearchOperation.h"

#include "instrument/CInstrumentProperties.h"
#include "operations/COperationConstants.h"
#include "preferences/CUserPreferences.h"

#include <QLoggingCategory>
#include <QThread>

#include <cmath>

Q_LOGGING_CATEGORY(lcFieldSearchOperation, "KVBGUI.Model.Operations.CFieldSearchOperation")

CFieldSearchOperation::CFieldSearchOperation(CInstrument* instrument, QObject* parent)
    : COperation(instrument, parent),
      m_Result(new CResult(this)),
      m_RangeParameters(new CRangeParameters(instrument->InstrumentProperties()->InstrumentType(), false, this))
{
    setName(COperationConstants::fieldSearchName());
    qCDebug(lcFieldSearchOperation) << "CFieldSearchOperation()";
}

CFieldSearchOperation::~CFieldSearchOperation()
{
    qCDebug(lcFieldSearchOperation) << "~CFieldSearchOperation()";
}

void CFieldSearchOperation::setSavedAsPreset(bool on)
{
    if (m_SavedAsPreset == on)
        return;
    m_SavedAsPreset = on;
    emit SavedAsPresetChanged(on);
}

// The range is deviation plus margin, cut to whole ppm: 12.7 with a margin of 100 and a minimum of
// 50 gives 112. A sum below the minimum is raised to it, so 5 + 10 gives 50. Without a valid
// deviation there is nothing to derive the range from, and ten times the minimum is used, here
// 500.
double CFieldSearchOperation::presetRelativeRange(double stdDevPpm, double marginPpm, double minimalRangePpm)
{
    const double x = stdDevPpm + marginPpm;
    if (std::isnan(x))
        return minimalRangePpm * 10.0;
    if (x < minimalRangePpm)
        return minimalRangePpm;
    return std::trunc(x);
}

void CFieldSearchOperation::initialize()
{
    qCDebug(lcFieldSearchOperation) << "CFieldSearchOperation::initialize() // thread " << QThread::currentThread();
    // The base constructor's status connection already reaches the override below.
    m_Connections << connect(Instrument(), &CInstrument::newSearchResult, this, &CFieldSearchOperation::onNewSearchResult)
                  << connect(Instrument(), &CInstrument::remoteTriggered, this, &COperation::onRemoteTrigerred);
    updateReadyToOperate();
}

void CFieldSearchOperation::uninitialize()
{
    setReadyToOperate(false);
    for (const QMetaObject::Connection& connection : qAsConst(m_Connections))
        disconnect(connection);
    m_Connections.clear();
    // This connection was made by the base constructor and is not in m_Connections, so the loop
    // above does not reach it. Left in place, status messages would still set the progress and the
    // ready state after uninitialize().
    disconnect(Instrument(), &CInstrument::newInstrumentStatus, this, &COperation::onNewInstrumentStatus);
}

void CFieldSearchOperation::resetResults()
{
    setProgressPercent(0);
}

void CFieldSearchOperation::start()
{
    qCDebug(lcFieldSearchOperation) << "CFieldSearchOperation::startSearch() // thread " << QThread::currentThread();
    // The progress has to go back to 0 here, since onNewInstrumentStatus() accepts only higher
    // values: after a search that ended at 100, the next one would show no movement.
    setProgressPercent(0);
    setSessionInProgress(true);
    setMeasurementInProgress(true);
    Instrument()->search(m_RangeParameters->Fmin(), m_RangeParameters->Fmax());
    setOperationGyroRatio(Instrument()->InstrumentProperties()->GyroRatio());
    qCInfo(lcFieldSearchOperation) << "Start field strength search.";
}

bool CFieldSearchOperation::hasUnsavedResults() const
{
    return !m_SavedAsPreset;
}

void CFieldSearchOperation::onNewInstrumentStatus(VQL::CInstrumentCatalog::sInstrumentStatus status)
{
    qCDebug(lcFieldSearchOperation).nospace() << "CFieldSearchOperation::onNewInstrumentStatus(" << status.SearchProgress
                                              << ") // thread " << QThread::currentThread();
    // A status that reports 30 after 40 is ignored, so the progress does not jump back.
    if (status.SearchProgress > ProgressPercent())
        setProgressPercent(status.SearchProgress);
    setReadyToOperate(status.State == VQL::CInstrumentCatalog::kReady);
}

void CFieldSearchOperation::onNewSearchResult(VQL::CInstrumentCatalog::sSearchResult result)
{
    qCDebug(lcFieldSearchOperation).noquote().nospace()
        << "CFieldSearchOperation::onNewSearchResult({Freq=" << QString::number(result.Frequency, 'f', 7)
        << ", StdDev=" << QString::number(static_cast<double>(result.StdDev), 'f', 6) << "}) // thread "
        << QThread::currentThread();
    // A result that arrives when no search is running is dropped and leaves the stored one as it
    // is.
    if (!MeasurementInProgress())
        return;
    m_Result->setFrequency(result.Frequency);
    m_Result->setStdDev(static_cast<double>(result.StdDev));
    // Nothing found leaves nothing that leaving the page could lose.
    setSavedAsPreset(std::isnan(result.Frequency));
    setSessionInProgress(false);
    setMeasurementInProgress(false);
    qCInfo(lcFieldSearchOperation) << "Search operation completed.";
}

// The same frequency and range go into the preset and into the current settings. The flag is set
// last, after the preferences have been saved.
void CFieldSearchOperation::saveAsPreset()
{
    CUserPreferences* preferences = userPreferences();
    const double range = presetRelativeRange(m_Result->StdDev(), preferences->StdDevMarginPpm(),
                                             preferences->MinimalPresetRelativeRange());
    preferences->setPresetFcentral(m_Result->Frequency());
    preferences->setPresetRelativeRange(range);
    preferences->setFcentral(m_Result->Frequency());
    preferences->setRelativeRange(range);
    preferences->saveSettings();
    setSavedAsPreset(true);
    qCInfo(lcFieldSearchOperation) << "Field strength results saved as preset.";
}
