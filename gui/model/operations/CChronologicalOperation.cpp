/*
 * Runs a time series of measurements and keeps the dataset, the unsaved flag and the recovery file
 * in step with it. start() opens a session and asks the instrument for results; they come back by
 * signal to onNewMeasResults(), which filters, numbers and stores them, updates the drift slope
 * and decides whether the run is over. In step-by-step mode the session stays open between steps
 * and start() is called again for the next one. A loaded record fills the same dataset and ends
 * with the same datasetLoaded signal as a first kept measurement. initialize() has to come before
 * a run, since it makes the connection that delivers results.
 */
#include "operations/CChronologicalOperation.h"

#include "instrument/CInstrumentProperties.h"
#include "operations/COperationConstants.h"
#include "operations/COperationFiles.h"
#include "preferences/CUserPreferences.h"
#include "results/CMeasurement.h"
#include "results/CRecoveryFile.h"
#include "results/CXmlResultsDeserializer.h"
#include "results/CXmlResultsSerializer.h"

#include <QDateTime>
#include <QFileInfo>

// The instrument must not be null: its type is read here to build the range parameters and the
// dataset. The parameter objects are children of this operation, so they live as long as it does
// and their pointers never change.
CChronologicalOperation::CChronologicalOperation(CInstrument* instrument, const QString& name,
                                                 CategoryFunction category, QObject* parent)
    : COperation(instrument, parent),
      m_Category(category),
      m_RangeParameters(new CRangeParameters(instrument->InstrumentProperties()->InstrumentType(), true, this)),
      m_DurationParameters(new CDurationParameters(this)),
      m_ProbeParameters(new CProbeParameters(this)),
      m_DriftParameters(new CDriftParameters(this)),
      m_Comment(new CComment(this)),
      m_Dataset(new CDataset(instrument->InstrumentProperties()->InstrumentType(), this))
{
    setName(name);
}

CChronologicalOperation::~CChronologicalOperation() = default;

// ---- properties ----

void CChronologicalOperation::setRangeParameters(CRangeParameters* parameters)
{
    if (parameters == nullptr)
        return;
    m_RangeParameters->copyFrom(parameters);
    emit RangeParametersChanged(m_RangeParameters);
}

void CChronologicalOperation::setDurationParameters(CDurationParameters* parameters)
{
    if (parameters == nullptr)
        return;
    m_DurationParameters->copyFrom(parameters);
    emit DurationParametersChanged(m_DurationParameters);
}

void CChronologicalOperation::setProbeParameters(CProbeParameters* parameters)
{
    if (parameters == nullptr)
        return;
    m_ProbeParameters->copyFrom(parameters);
    emit ProbeParametersChanged(m_ProbeParameters);
}

void CChronologicalOperation::setDriftParameters(CDriftParameters* parameters)
{
    if (parameters == nullptr)
        return;
    m_DriftParameters->copyFrom(parameters);
    emit DriftParametersChanged(m_DriftParameters);
}

void CChronologicalOperation::setComment(CComment* comment)
{
    if (comment == nullptr)
        return;
    m_Comment->copyFrom(comment);
    emit CommentChanged(m_Comment);
}

void CChronologicalOperation::setDataset(CDataset* dataset)
{
    // Writing the dataset to itself must do nothing: the clear() below would empty the source
    // before it is copied.
    if (dataset == nullptr || dataset == m_Dataset)
        return;
    m_Dataset->clear();
    m_Dataset->copyFrom(dataset);
    emit DatasetChanged(m_Dataset);
}

void CChronologicalOperation::setMeasureIndex(int index)
{
    if (m_MeasureIndex == index)
        return;
    m_MeasureIndex = index;
    emit MeasureIndexChanged(index);
}

QString CChronologicalOperation::recoveryFilePath() const
{
    return m_RecoveryFile ? m_RecoveryFile->path() : QString();
}

// ---- lifecycle ----

void CChronologicalOperation::initialize()
{
    // The base constructor's error connection already reaches the override.
    m_Connections << connect(Instrument(), &CInstrument::newMeasResults, this, &CChronologicalOperation::onNewMeasResults)
                  << connect(Instrument(), &CInstrument::remoteTriggered, this, &COperation::onRemoteTrigerred);
    updateReadyToOperate();
}

void CChronologicalOperation::uninitialize()
{
    setReadyToOperate(false);
    for (const QMetaObject::Connection& connection : qAsConst(m_Connections))
        disconnect(connection);
    m_Connections.clear();
    // This connection is not in m_Connections, so the loop above does not reach it.
    disconnect(Instrument(), &CInstrument::newError, this, &COperation::onNewError);
    deleteRecoveryFile();
}

void CChronologicalOperation::resetResults()
{
    m_Dataset->clear();
}

bool CChronologicalOperation::hasUnsavedResults() const
{
    return m_Unsaved;
}

void CChronologicalOperation::deleteRecoveryFile()
{
    // No file is held before the first run or after an earlier call, so calling this twice is
    // harmless.
    if (!m_RecoveryFile)
        return;
    m_RecoveryFile->remove();
    m_RecoveryFile.reset();
}

void CChronologicalOperation::start()
{
    CInstrumentProperties* instrument = Instrument()->InstrumentProperties();
    // Only the first start() of a session resets the results. A further step of a step-by-step run
    // skips this block and adds to the same dataset with the parameters recorded at the beginning.
    if (!SessionInProgress())
    {
        deleteRecoveryFile();
        // One time stamp serves both the recovery file and the dataset's measurement date, so the
        // two agree.
        const QDateTime now = QDateTime::currentDateTime();
        m_RecoveryFile = std::make_unique<CRecoveryFile>(Name(), now);
        m_Unsaved = false;
        m_RunFinished = false;
        setMeasureIndex(0);
        m_Dataset->clear();
        emit datasetUnloaded();
        m_Dataset->setMeasurementDate(now.toString("yyyy-MM-ddThh:mm:ss"));
        m_Dataset->setScenario(Name());
        m_Dataset->setFieldUnit(userPreferences()->FieldUnit());
        m_Dataset->setRangeParameters(m_RangeParameters);
        m_Dataset->setDurationParameters(m_DurationParameters);
        m_Dataset->setProbeParameters(m_ProbeParameters);
        m_Dataset->setDriftParameters(m_DriftParameters);
        // Stays 0 until a measurement is kept; onNewMeasResults() then enters the real number of
        // probes.
        m_Dataset->ProbeParameters()->setMeasProbesCount(0);
        m_Dataset->setInstrumentProperties(instrument);
        setOperationProbesCount(instrument->ProbesCount());
        setOperationGyroRatio(instrument->GyroRatio());
    }
    // Outside the block above, so that a comment edited between two steps still reaches the
    // dataset; stop() and saveToFile() refresh it for the same reason.
    m_Dataset->setComment(m_Comment->Text());
    setProgressPercent(0);
    setSessionInProgress(true);
    setMeasurementInProgress(true);

    const bool continuous = !m_DurationParameters->StepByStepMode();
    if (m_ProbeParameters->UseProbeArray())
    {
        Instrument()->measureProbeArray(continuous, m_RangeParameters->Fmin(), m_RangeParameters->Fmax(),
                                        m_RangeParameters->Averaging());
        qCInfo(l_Category()) << "Start measurement on all probes.";
    }
    else
    {
        Instrument()->measureSingleProbe(continuous, m_ProbeParameters->SelectedProbeNumber(), m_RangeParameters->Fmin(),
                                         m_RangeParameters->Fmax(), m_RangeParameters->Averaging());
        qCInfo(l_Category()) << "Start measurement on selected probe.";
    }
}

void CChronologicalOperation::stop()
{
    m_Dataset->setComment(m_Comment->Text());
    COperation::stop();
}

void CChronologicalOperation::onNewError(VQL::CInstrumentCatalog::sError error)
{
    // An error that arrives while nothing is being measured changes no state.
    if (!isStoppingError(error) || !MeasurementInProgress())
        return;
    if (m_DurationParameters->StepByStepMode())
        setMeasurementInProgress(false);  // the step may be taken again
    else
        stop();
}

// ---- measurements ----

void CChronologicalOperation::onNewMeasResults(CMeasurement* measurement)
{
    if (!MeasurementInProgress() || measurement == nullptr)
        return;
    const bool stepMode = m_DurationParameters->StepByStepMode();

    // Every measurement of a dataset carries the probes of the first one (slopes, files, views).
    const int probes = measurement->probeResultCount();
    // A result without probes is refused even when the dataset is still empty. If the first kept
    // result had 8 probes, one with 7 is dropped; a continuous run then goes on waiting, while a
    // step ends so that it can be repeated.
    if (probes == 0 || (m_Dataset->probeCount() > 0 && probes != m_Dataset->probeCount()))
    {
        qCWarning(l_Category()) << "Measurement ignored: its probe results do not match the dataset.";
        if (stepMode)
            setMeasurementInProgress(false);
        return;
    }

    m_Unsaved = true;
    bool finish = false;
    bool kept = false;
    // Tested before the measurement is considered, so a result that arrives once the stop
    // condition already holds ends the run without being stored.
    if (m_DurationParameters->isFinished(m_Dataset))
    {
        finish = true;
    }
    else if (m_DurationParameters->acceptMeasurement(m_Dataset, measurement))
    {
        kept = true;
        // Indexes start at 1: the first kept measurement raises the count from 0 to 1 and takes
        // index 1. A rejected measurement uses up no index, so the numbering has no gaps.
        setMeasureIndex(m_MeasureIndex + 1);
        measurement->setIndex(m_MeasureIndex);
        m_Dataset->appendMeasurement(measurement);
        m_Dataset->ProbeParameters()->setMeasProbesCount(probes);
        const int samples = m_DriftParameters->SlopeCalculationSamples();
        // A slope needs a full window of samples. With 5 samples, measurements 1 to 4 get none and
        // the fifth is the first to call calculateSlope(), with (5, 5); the sixth calls it with
        // (5, 6).
        if (samples > 1 && m_MeasureIndex >= samples)
            m_Dataset->calculateSlope(samples, m_MeasureIndex);
        if (m_MeasureIndex == 1)
            emit datasetLoaded();
        else
            emit newMeasResults(measurement);
        // Tested again with the new measurement included, so a run limited by count ends on the
        // last one wanted and does not wait for another.
        finish = m_DurationParameters->isFinished(m_Dataset);
    }

    // The run ends once: a measurement that still arrives after the end changes nothing more.
    finish = finish && !m_RunFinished;
    if (finish)
    {
        // Set before stop() and cleared only when start() opens a new session; this is what keeps
        // operationFinished to one emission per run.
        m_RunFinished = true;
        stop();
    }
    // Any result ends the step, whether it was kept or not; the next one needs another start().
    if (stepMode)
        setMeasurementInProgress(false);
    // Comes after the slope calculation and, at the end of a run, after stop() has refreshed the
    // comment, so the recovery file is handed the dataset in its final state.
    if (kept && m_RecoveryFile)
        m_RecoveryFile->measurementKept(m_Dataset, measurement);
    // Last: the page answers with a modal box.
    if (finish)
        emit operationFinished();
}

// ---- slopes ----

void CChronologicalOperation::changeSlope()
{
    // A slope over fewer than 2 samples is not computed, and the existing slopes then stay as they
    // are.
    const int samples = m_DriftParameters->SlopeCalculationSamples();
    if (SessionInProgress() || samples < 2)
        return;
    m_Dataset->setDriftParameters(m_DriftParameters);
    // With 5 samples this calls resetSlopes(false, 4) and then calculateSlope(5, 5): index 5 is
    // the first with a full window, the same threshold as during a run.
    m_Dataset->resetSlopes(false, samples - 1);
    m_Dataset->calculateSlope(samples, samples);
    qCInfo(l_Category()).noquote() << QStringLiteral("Drift parameter change. Compute slope with %1 samples").arg(samples);
    emit datasetLoaded();
}

// ---- files ----

bool CChronologicalOperation::saveToFile(const QString& path)
{
    m_Dataset->setComment(m_Comment->Text());
    CXmlResultsSerializer writer;
    // A failed save leaves the unsaved flag set, so the results still count as unsaved.
    if (!COperationFiles::saveRecord(m_Dataset, path, writer, l_Category()))
        return false;
    m_Unsaved = false;
    return true;
}

void CChronologicalOperation::unloadDataset()
{
    m_Unsaved = false;
    setMeasureIndex(0);
    m_Dataset->clear();
    // Emitted after the clearing, so that receivers find an empty dataset and index 0.
    emit datasetUnloaded();
}

bool CChronologicalOperation::loadFromFile(const QString& path)
{
    CXmlResultsDeserializer reader;
    std::unique_ptr<CDataset> loaded =
        COperationFiles::loadRecord(path, reader, Instrument()->InstrumentProperties()->InstrumentType(),
                                    {COperationConstants::driftName(), COperationConstants::advancedName()}, l_Category());
    // The present results are given up only after the record has been read; a failed load leaves
    // them untouched.
    if (!loaded)
        return false;
    unloadDataset();
    m_Dataset->copyFrom(loaded.get());
    // Both values come from the record, not from the connected instrument, and are copied out here
    // because the loaded dataset is destroyed a few lines below.
    const int probesCount = loaded->ProbeParameters()->MaxProbeId();
    const double gyroRatio = loaded->InstrumentProperties()->GyroRatio();
    // The operation's dataset now holds the measurements; the reader's dataset goes before the
    // pages build their models, and so does what the previous dataset left in the heap.
    loaded.reset();
    CDataset::returnFreedMemory();
    emit DatasetChanged(m_Dataset);
    setMeasureIndex(m_Dataset->Measurements()->size());
    setOperationProbesCount(probesCount);
    setOperationGyroRatio(gyroRatio);
    // Sent once the index, probe count and gyro ratio match the record, so that receivers do not
    // combine new measurements with old values.
    emit datasetLoaded();
    qCInfo(l_Category()).noquote() << QStringLiteral("Loading data from file: %1").arg(QFileInfo(path).fileName());
    COperationFiles::reportDamagedRecord(reader, path, m_Dataset->Measurements()->size(), l_Category());
    return true;
}
