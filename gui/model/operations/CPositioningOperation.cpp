/*
 * Feeds a live chart from repeated probe array measurements. initialize() connects the
 * instrument's signals, start() opens a session and asks the instrument to measure over the
 * current range, and each result then arrives in onNewMeasResults(), which numbers it, stores it
 * in the dataset and announces it. uninitialize() cuts the connections, so results arrive only
 * between those two calls.
 */
#include "operations/CPositioningOperation.h"

#include "instrument/CInstrumentProperties.h"
#include "operations/COperationConstants.h"
#include "results/CMeasurement.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPositioningOperation, "KVBGUI.Model.Operations.CPositioningOperation")

CPositioningOperation::CPositioningOperation(CInstrument* instrument, QObject* parent)
    : COperation(instrument, parent),
      m_RangeParameters(new CRangeParameters(instrument->InstrumentProperties()->InstrumentType(), true, this)),
      m_Dataset(new CDataset(instrument->InstrumentProperties()->InstrumentType(), this))
{
    setName(COperationConstants::positioningName());
    qCDebug(lcPositioningOperation) << "CPositioningOperation()";
}

CPositioningOperation::~CPositioningOperation()
{
    qCDebug(lcPositioningOperation) << "~CPositioningOperation()";
}

void CPositioningOperation::setRangeParameters(CRangeParameters* parameters)
{
    if (parameters == nullptr)
        return;
    // The object's own parameters were built with write-through on, so this copy also puts the
    // central frequency and relative range into the user preferences. The pointer stays the same;
    // only its values change.
    m_RangeParameters->copyFrom(parameters);
    emit RangeParametersChanged(m_RangeParameters);
}

void CPositioningOperation::setMeasureIndex(int index)
{
    if (m_MeasureIndex == index)
        return;
    m_MeasureIndex = index;
    emit MeasureIndexChanged(index);
}

void CPositioningOperation::initialize()
{
    // The handles are kept so that uninitialize() can cut exactly these connections.
    m_Connections << connect(Instrument(), &CInstrument::newMeasResults, this, &CPositioningOperation::onNewMeasResults)
                  << connect(Instrument(), &CInstrument::remoteTriggered, this, &COperation::onRemoteTrigerred);
    updateReadyToOperate();
}

void CPositioningOperation::uninitialize()
{
    setReadyToOperate(false);
    for (const QMetaObject::Connection& connection : qAsConst(m_Connections))
        disconnect(connection);
    m_Connections.clear();
}

void CPositioningOperation::resetResults() {}

void CPositioningOperation::start()
{
    // A start within an open session keeps the measurements already collected; only a new session
    // empties the dataset.
    if (!SessionInProgress())
    {
        // Releases the previous session's measurements; the chart must drop them as well.
        m_Dataset->clear();
        emit datasetChanged();
    }
    setOperationProbesCount(Instrument()->InstrumentProperties()->ProbesCount());
    setOperationGyroRatio(Instrument()->InstrumentProperties()->GyroRatio());
    setProgressPercent(0);
    setSessionInProgress(true);
    setMeasurementInProgress(true);
    Instrument()->measureProbeArray(true, m_RangeParameters->Fmin(), m_RangeParameters->Fmax(), m_RangeParameters->Averaging());
    qCInfo(lcPositioningOperation) << "Start measurement.";
}

void CPositioningOperation::onNewMeasResults(CMeasurement* measurement)
{
    // A result can still arrive after measuring has ended; it is dropped here.
    if (!MeasurementInProgress() || measurement == nullptr)
        return;
    // The chart indexes every measurement by the probes of the first one.
    const int probes = measurement->probeResultCount();
    // With 32 probes in the dataset, a result with 1 probe is refused. A dataset count of 0
    // accepts any result that has probes.
    if (probes == 0 || (m_Dataset->probeCount() > 0 && probes != m_Dataset->probeCount()))
    {
        qCWarning(lcPositioningOperation) << "Measurement ignored: its probe results do not match the dataset.";
        return;
    }
    // The index is set before the append and the signals, so receivers see the final number.
    measurement->setIndex(m_MeasureIndex);
    m_Dataset->appendMeasurement(measurement);
    if (m_MeasureIndex == 1)
        emit datasetChanged();
    setMeasureIndex(m_MeasureIndex + 1);
    emit newMeasResults(measurement);
}
