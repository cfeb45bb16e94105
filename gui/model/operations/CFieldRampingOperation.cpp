/*
 * Turns a running measurement of the whole array or of one probe into a single displayed
 * frequency. start() opens the session and asks the instrument to measure; the results come back
 * through onNewMeasResults(), once initialize() has connected it. That method leaves the session
 * and measurement flags set, so the results that follow are accepted too.
 */
#include "operations/CFieldRampingOperation.h"

#include "instrument/CInstrumentProperties.h"
#include "operations/COperationConstants.h"
#include "results/CMeasurement.h"
#include "results/CProbeResult.h"

#include <QLoggingCategory>
#include <QThread>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcFieldRampingOperation, "KVBGUI.Model.Operations.CFieldRampingOperation")

CFieldRampingOperation::CFieldRampingOperation(CInstrument* instrument, QObject* parent)
    : COperation(instrument, parent),
      m_ProbeParameters(new CProbeParameters(this)),
      m_RangeParameters(new CRangeParameters(instrument->InstrumentProperties()->InstrumentType(), true, this)),
      m_TargetParameters(new CTargetParameters(this)),
      m_MainFrequency(std::numeric_limits<double>::quiet_NaN())
{
    setName(COperationConstants::fieldRampingName());
    qCDebug(lcFieldRampingOperation) << "CFieldRampingOperation()";
}

CFieldRampingOperation::~CFieldRampingOperation()
{
    qCDebug(lcFieldRampingOperation) << "~CFieldRampingOperation()";
}

// NaN compares unequal to everything, itself included, so setting NaN passes this check and emits
// the signal even when the value was NaN already.
void CFieldRampingOperation::setMainFrequency(double mhz)
{
    if (m_MainFrequency == mhz)
        return;
    m_MainFrequency = mhz;
    emit MainFrequencyChanged(mhz);
}

void CFieldRampingOperation::initialize()
{
    qCDebug(lcFieldRampingOperation) << "CFieldRampingOperation::initialize() // thread " << QThread::currentThread();
    m_Connections << connect(Instrument(), &CInstrument::newMeasResults, this, &CFieldRampingOperation::onNewMeasResults)
                  << connect(Instrument(), &CInstrument::remoteTriggered, this, &COperation::onRemoteTrigerred);
    updateReadyToOperate();
}

void CFieldRampingOperation::uninitialize()
{
    setReadyToOperate(false);
    // The list is cleared after the disconnect, so a later initialize() starts with an empty one
    // and no stale handles pile up.
    for (const QMetaObject::Connection& connection : qAsConst(m_Connections))
        disconnect(connection);
    m_Connections.clear();
}

void CFieldRampingOperation::resetResults() {}

void CFieldRampingOperation::start()
{
    // The flags are set before the request goes out, because onNewMeasResults() drops a result
    // that finds no measurement in progress.
    setSessionInProgress(true);
    setMeasurementInProgress(true);
    setProgressPercent(0);
    if (m_ProbeParameters->UseProbeArray())
    {
        Instrument()->measureProbeArray(true, m_RangeParameters->Fmin(), m_RangeParameters->Fmax(), m_RangeParameters->Averaging());
        qCInfo(lcFieldRampingOperation) << "Start measurement on all probes.";
    }
    else
    {
        Instrument()->measureSingleProbe(true, m_ProbeParameters->SelectedProbeNumber(), m_RangeParameters->Fmin(),
                                         m_RangeParameters->Fmax(), m_RangeParameters->Averaging());
        qCInfo(lcFieldRampingOperation) << "Start measurement on selected probe.";
    }
}

void CFieldRampingOperation::onNewMeasResults(CMeasurement* measurement)
{
    if (!MeasurementInProgress() || measurement == nullptr)
        return;
    const std::vector<sProbeResultValues>& results = measurement->probeResultValues();
    double value = std::numeric_limits<double>::quiet_NaN();
    // With the array, 10.0 and 10.2 MHz give 10.1; with a single probe the first entry is taken.
    // An empty measurement leaves NaN, which replaces the previous value on display.
    if (m_ProbeParameters->UseProbeArray())
    {
        if (!results.empty())
        {
            double sum = 0.0;
            for (const sProbeResultValues& result : results)
                sum += result.Frequency;
            value = sum / results.size();
        }
    }
    else if (!results.empty())
    {
        value = results.front().Frequency;
    }
    setMainFrequency(value);
}
