/*
 * Measures a field map one position at a time and keeps a dataset with one slot for each position.
 * Each start() asks for a single measurement; onNewMeasResults() puts the result into the slot of
 * the current position, marks it as measured and moves on to the next position, while the session
 * stays open. Positions are counted from 0 here, but measurement indexes from 1. Edits in the
 * positions box rebuild the map through the slots connected in initialize(), after a question to
 * the user when results are unsaved. The position count, the two flag lists and the dataset
 * describe the same map, so they have to be changed together.
 */
#include "operations/CFieldMappingOperation.h"

#include "instrument/CInstrumentProperties.h"
#include "operations/COperationConstants.h"
#include "operations/COperationFiles.h"
#include "preferences/CUserPreferences.h"
#include "results/CMeasurement.h"
#include "results/CProbeResult.h"
#include "results/CXmlMappingResultsDeserializer.h"
#include "results/CXmlMappingResultsSerializer.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QQmlEngine>

Q_LOGGING_CATEGORY(lcFieldMappingOperation, "KVBGUI.Model.Operations.CFieldMappingOperation")

namespace {

// The most positions the positions box accepts for one turn.
constexpr int kMaxPositionsPerTurn = 360;

} // namespace

// The instrument must not be null, as its type is read here. m_PositionsParameters holds what the
// box shows, while m_AcceptedPositions is a private copy of the last values agreed to, used to
// undo a refused edit.
CFieldMappingOperation::CFieldMappingOperation(CInstrument* instrument, QObject* parent)
    : COperation(instrument, parent),
      m_RangeParameters(new CRangeParameters(instrument->InstrumentProperties()->InstrumentType(), true, this)),
      m_PositionsParameters(new CPositionsParameters(this)),
      m_AcceptedPositions(new CPositionsParameters(this)),
      m_Comment(new CComment(this)),
      m_Dataset(new CDataset(instrument->InstrumentProperties()->InstrumentType(), this))
{
    setName(COperationConstants::mappingName());
    qCDebug(lcFieldMappingOperation) << "CFieldMappingOperation()";
}

CFieldMappingOperation::~CFieldMappingOperation()
{
    qCDebug(lcFieldMappingOperation) << "~CFieldMappingOperation()";
}

// ---- properties ----

void CFieldMappingOperation::setRangeParameters(CRangeParameters* parameters)
{
    if (parameters == nullptr)
        return;
    m_RangeParameters->copyFrom(parameters);
    emit RangeParametersChanged(m_RangeParameters);
}

void CFieldMappingOperation::setPositionsParameters(CPositionsParameters* parameters)
{
    if (parameters == nullptr)
        return;
    m_PositionsParameters->copyFrom(parameters);
    emit PositionsParametersChanged(m_PositionsParameters);
}

void CFieldMappingOperation::setComment(CComment* comment)
{
    if (comment == nullptr)
        return;
    m_Comment->copyFrom(comment);
    emit CommentChanged(m_Comment);
}

void CFieldMappingOperation::setDataset(CDataset* dataset)
{
    // The second test protects the content: clearing m_Dataset first would empty the very object
    // to be copied.
    if (dataset == nullptr || dataset == m_Dataset)
        return;
    m_Dataset->clear();
    m_Dataset->copyFrom(dataset);
    emit datasetChanged();
}

void CFieldMappingOperation::setCurrentPosition(int position)
{
    // A place outside the map would put the next result nowhere.
    if (position < 0 || position >= m_TotalPositionsCount || m_CurrentPosition == position)
        return;
    m_CurrentPosition = position;
    emit CurrentPositionChanged(position);
}

void CFieldMappingOperation::setTotalPositionsCount(int count)
{
    if (m_TotalPositionsCount == count)
        return;
    m_TotalPositionsCount = count;
    emit TotalPositionsCountChanged(count);
}

void CFieldMappingOperation::setIsPositionMeasured(const QList<bool>& measured)
{
    // An equal list is dropped without a signal, so a view that writes back what it has just read
    // causes no loop.
    if (m_IsPositionMeasured == measured)
        return;
    m_IsPositionMeasured = measured;
    emit IsPositionMeasuredChanged(measured);
}

void CFieldMappingOperation::setHasNanResults(const QList<bool>& hasNan)
{
    if (m_HasNanResults == hasNan)
        return;
    m_HasNanResults = hasNan;
    emit HasNanResultsChanged(hasNan);
}

// ---- positions ----

void CFieldMappingOperation::resetPositions(int count)
{
    // Both lists are always rebuilt to the same length, because the other methods check an index
    // against one of them and then use it in both. An unmeasured position starts with its NaN flag
    // set, as it has no values yet.
    m_IsPositionMeasured.clear();
    m_HasNanResults.clear();
    for (int i = 0; i < count; ++i)
    {
        m_IsPositionMeasured.append(false);
        m_HasNanResults.append(true);
    }
    emit IsPositionMeasuredChanged(m_IsPositionMeasured);
}

void CFieldMappingOperation::rebuildPositions(const CPositionsParameters* parameters)
{
    // A repeated first position is an extra row at the end: 36 positions with the repeat give 37
    // rows, and with an increment of 10 degrees the last row lies at 36 * 10 = 360.
    setTotalPositionsCount(parameters->PositionsCount() + (parameters->RepeatFirstPosition() ? 1 : 0));
    if (m_CurrentPosition != 0)
    {
        // Written directly, because setCurrentPosition() refuses every position, 0 included, when
        // the total is 0.
        m_CurrentPosition = 0;
        emit CurrentPositionChanged(0);
    }
    // Comes last, since it sizes the flag lists by the total set above.
    resetPositions(m_TotalPositionsCount);
}

void CFieldMappingOperation::markPositionMeasured(const CMeasurement* measurement)
{
    // Turns the index, counted from 1, into a list position: index 1 is entry 0. An index of 0 or
    // one beyond the map is ignored.
    const int position = measurement->Index() - 1;
    if (position < 0 || position >= m_IsPositionMeasured.size())
        return;
    m_IsPositionMeasured[position] = true;
    m_HasNanResults[position] = measurement->hasNanResult();
    if (measurement->hasNanResult())
        qCInfo(lcFieldMappingOperation).noquote()
            << QStringLiteral("New measurement results on Position %1 with at least one NAN value.").arg(measurement->Index());
    else
        qCInfo(lcFieldMappingOperation).noquote()
            << QStringLiteral("New measurement results on Position %1.").arg(measurement->Index());
    emit IsPositionMeasuredChanged(m_IsPositionMeasured);
}

void CFieldMappingOperation::l_ReloadPositions(bool copyToDataset)
{
    // The list is rebuilt before the measurements are dropped, and datasetChanged comes after
    // both, so receivers of that signal see the new rows together with an empty map.
    rebuildPositions(m_PositionsParameters);
    if (copyToDataset)
        m_Dataset->setPositionsParameters(m_PositionsParameters);
    // Clearing the flag also means that a second change signal from the same edit, such as the
    // count after the increment, finds nothing unsaved and does not ask the user again.
    m_Unsaved = false;
    // The measurements belong to the old positions.
    m_Dataset->clearMeasurements();
    emit datasetChanged();
}

void CFieldMappingOperation::onUserParmsPositionLoaded()
{
    l_ReloadPositions(true);
}

// A session keeps the positions it started with (the positions box is disabled meanwhile).
// Outside one, the emptied dataset takes the new positions too, so that the position list and
// the angle shown use the increment the box holds. A count the positions box refuses (outside
// 1 to 360, say from a tiny increment) leaves the list as it was: it would be rows by the
// million.
bool CFieldMappingOperation::followsPositionsBox() const
{
    // With no session open, counts of 1 and 360 are followed, while 0 and 361 are not.
    const int count = m_PositionsParameters->PositionsCount();
    return !SessionInProgress() && count >= 1 && count <= kMaxPositionsPerTurn;
}

// Following an edit empties the map: unsaved results go only once the user agrees, with the
// question a new run asks. Refused, the parameters get their accepted values back (the box
// shows them again) and the results and the list stay as they are.
bool CFieldMappingOperation::l_ConfirmPositionsEdit()
{
    // Restoring the old values can emit the same change signals that lead here. The flag ends
    // those nested calls at once, so they neither ask again nor overwrite the accepted values.
    if (m_RestoringPositions)
        return false;
    // The question comes up only when the edit would really cost results: not during a session,
    // not for a count that is refused anyway and not when everything is saved.
    if (followsPositionsBox() && hasUnsavedResults() && !confirmStartOfNewRun())
    {
        m_RestoringPositions = true;
        m_PositionsParameters->copyFrom(m_AcceptedPositions);
        m_RestoringPositions = false;
        return false;
    }
    // The values are recorded even when the list does not follow them, for example during a
    // session or with a count of 400. A later refusal then goes back to what the box showed just
    // before that edit.
    m_AcceptedPositions->copyFrom(m_PositionsParameters);
    return followsPositionsBox();
}

void CFieldMappingOperation::onPositionsCountChanged(int)
{
    if (!l_ConfirmPositionsEdit())
        return;
    setCurrentPosition(0);
    l_ReloadPositions(true);
}

void CFieldMappingOperation::onRepeatFirstPositionChanged(bool)
{
    if (!l_ConfirmPositionsEdit())
        return;
    // The repeat adds or removes a row, so the whole map is rebuilt, as it is for a new count.
    l_ReloadPositions(true);
}

// A new increment alone keeps the rows; results measured at the old angles go with the edit.
void CFieldMappingOperation::l_OnAngleIncrementChanged()
{
    // Read before the question is put. If it was true and the edit passes, the user has agreed to
    // lose the results and the map is emptied; otherwise it is enough to give the dataset the new
    // increment.
    const bool discardsResults = hasUnsavedResults();
    if (!l_ConfirmPositionsEdit())
        return;
    if (discardsResults)
        l_ReloadPositions(true);
    else
        m_Dataset->setPositionsParameters(m_PositionsParameters);
}

// ---- lifecycle ----

void CFieldMappingOperation::initialize()
{
    // The base constructor's error connection already reaches the override.
    m_Connections << connect(Instrument(), &CInstrument::newMeasResults, this, &CFieldMappingOperation::onNewMeasResults)
                  << connect(Instrument(), &CInstrument::remoteTriggered, this, &COperation::onRemoteTrigerred)
                  << connect(m_PositionsParameters, &CPositionsParameters::userParametersLoaded, this,
                             &CFieldMappingOperation::onUserParmsPositionLoaded)
                  // The position list and the charts follow the positions box at once, not only
                  // at the next start.
                  << connect(m_PositionsParameters, &CPositionsParameters::PositionsCountChanged, this,
                             &CFieldMappingOperation::onPositionsCountChanged)
                  << connect(m_PositionsParameters, &CPositionsParameters::RepeatFirstPositionChanged, this,
                             &CFieldMappingOperation::onRepeatFirstPositionChanged)
                  << connect(m_PositionsParameters, &CPositionsParameters::AngleIncrementChanged, this,
                             &CFieldMappingOperation::l_OnAngleIncrementChanged);
    // Gives the first edit something to fall back on: without this copy, a refusal would restore
    // the values the object was constructed with.
    m_AcceptedPositions->copyFrom(m_PositionsParameters);
    resetPositions(m_TotalPositionsCount);
    updateReadyToOperate();
}

void CFieldMappingOperation::uninitialize()
{
    setReadyToOperate(false);
    for (const QMetaObject::Connection& connection : qAsConst(m_Connections))
        disconnect(connection);
    m_Connections.clear();
    // Made outside initialize(), so it is not in the list above and has to be removed by itself.
    disconnect(Instrument(), &CInstrument::newError, this, &COperation::onNewError);
}

void CFieldMappingOperation::resetResults()
{
    m_Dataset->clear();
}

bool CFieldMappingOperation::hasUnsavedResults() const
{
    return m_Unsaved;
}

bool CFieldMappingOperation::canStartRemotely() const
{
    // Without positions there is no slot a remotely triggered result could go to.
    return m_TotalPositionsCount > 0;
}

void CFieldMappingOperation::start()
{
    CInstrumentProperties* instrument = Instrument()->InstrumentProperties();
    // Entered for the first position of a session only. Later calls go straight to the next
    // measurement and leave the map, the current position and the recorded parameters alone.
    if (!SessionInProgress())
    {
        // Rebuilding also returns to position 0, so a new session begins with the first row
        // whatever was selected before.
        rebuildPositions(m_PositionsParameters);
        m_Unsaved = false;
        m_Dataset->clear();
        emit datasetChanged();
        m_Dataset->setMeasurementDate(QDateTime::currentDateTime().toString("yyyy-MM-ddThh:mm:ss"));
        m_Dataset->setScenario(Name());
        m_Dataset->setFieldUnit(userPreferences()->FieldUnit());
        m_Dataset->setRangeParameters(m_RangeParameters);
        m_Dataset->setPositionsParameters(m_PositionsParameters);
        // A map is measured with the whole probe array, so no probe selection is carried over; the
        // number of measured probes is entered with each stored result.
        m_Dataset->ProbeParameters()->reset();
        m_Dataset->setInstrumentProperties(instrument);
        setOperationProbesCount(instrument->ProbesCount());
        setOperationGyroRatio(instrument->GyroRatio());
    }
    m_Dataset->setComment(m_Comment->Text());
    setProgressPercent(0);
    setSessionInProgress(true);
    setMeasurementInProgress(true);
    // The first argument is the one the chronological operation uses for continuous mode. False
    // asks for one measurement, so the user can move to the next position in between.
    Instrument()->measureProbeArray(false, m_RangeParameters->Fmin(), m_RangeParameters->Fmax(), m_RangeParameters->Averaging());
    qCInfo(lcFieldMappingOperation) << "Start measurement on current position.";
}

void CFieldMappingOperation::onNewError(VQL::CInstrumentCatalog::sError error)
{
    // Only the measurement ends, not the session: the current position does not advance and can be
    // measured again with another start().
    if (isStoppingError(error) && MeasurementInProgress())
        setMeasurementInProgress(false);
}

// ---- measurements ----

void CFieldMappingOperation::onNewMeasResults(CMeasurement* measurement)
{
    if (!MeasurementInProgress() || measurement == nullptr)
        return;
    const int count = m_TotalPositionsCount;
    const std::vector<sProbeResultValues>& probes = measurement->probeResultValues();
    const int probeCount = static_cast<int>(probes.size());
    // The map indexes every position by the probes of the first result.
    if (count <= 0 || probes.empty() || (m_Dataset->probeCount() > 0 && probeCount != m_Dataset->probeCount()))
    {
        qCWarning(lcFieldMappingOperation) << "Measurement ignored: its probe results do not match the dataset.";
        setMeasurementInProgress(false);
        return;
    }
    const double increment = m_PositionsParameters->AngleIncrement();
    // Every position holds a measurement, an unmeasured one a placeholder: a new map gets them
    // all, a loaded one with fewer measurements than positions the missing ones.
    if (m_Dataset->Measurements()->size() < count)
    {
        // An empty dataset with 4 positions and an increment of 90 gets indexes 1 to 4 at 0, 90,
        // 180 and 270. If a loaded map already holds 3 of 4, only index 4 is added.
        for (int i = m_Dataset->Measurements()->size() + 1; i <= count; ++i)
        {
            auto* placeholder = new CMeasurement();
            // The placeholder has no parent; explicit C++ ownership keeps the QML engine from
            // collecting it once a view has touched it.
            QQmlEngine::setObjectOwnership(placeholder, QQmlEngine::CppOwnership);
            placeholder->setIndex(i);
            placeholder->setAngle((i - 1) * increment);
            for (const sProbeResultValues& probe : probes)
            {
                // Only the probe number is filled in, the rest keeps its defaults. The placeholder
                // thus has as many probes as a real result and passes the probe count check for
                // the results that follow.
                sProbeResultValues result;
                result.ProbeNumber = probe.ProbeNumber;
                placeholder->appendProbeResultValues(result);
            }
            m_Dataset->appendMeasurement(placeholder);
        }
    }
    // Set before the measurement goes into the map, as markPositionMeasured() finds the row by
    // this index. Position 3 with an increment of 90 becomes index 4 at 270.
    measurement->setIndex(m_CurrentPosition + 1);
    measurement->setAngle(m_CurrentPosition * increment);
    // On failure nothing has been marked as measured or unsaved yet, so the flags still describe
    // the map.
    if (!m_Dataset->replaceMeasurement(m_CurrentPosition, measurement))
    {
        qCWarning(lcFieldMappingOperation) << "Measurement ignored: the map has no place for its position.";
        setMeasurementInProgress(false);
        return;
    }
    m_Unsaved = true;
    m_Dataset->ProbeParameters()->setMeasProbesCount(probeCount);
    markPositionMeasured(measurement);
    // Emitted before the position advances, so that receivers still see the position this result
    // belongs to.
    emit newMeasResults(measurement);
    setMeasurementInProgress(false);
    // After the last row the position returns to the first: with 4 rows 2 leads to 3 and 3 to 0.
    // The session does not end here, so a further start() measures the first position again and
    // replaces its result. With a single row the position stays at 0 and no signal is sent.
    const int next = m_CurrentPosition < count - 1 ? m_CurrentPosition + 1 : 0;
    if (next != m_CurrentPosition)
    {
        m_CurrentPosition = next;
        emit CurrentPositionChanged(next);
    }
    emit datasetChanged();
}

// ---- files ----

bool CFieldMappingOperation::saveToFile(const QString& path)
{
    m_Dataset->setComment(m_Comment->Text());
    CXmlMappingResultsSerializer writer;
    // The flag is cleared only after a successful save, so after a failure the user is still asked
    // before the results are dropped.
    if (!COperationFiles::saveRecord(m_Dataset, path, writer, lcFieldMappingOperation()))
        return false;
    m_Unsaved = false;
    return true;
}

bool CFieldMappingOperation::loadFromFile(const QString& path)
{
    CXmlMappingResultsDeserializer reader;
    std::unique_ptr<CDataset> loaded = COperationFiles::loadRecord(
        path, reader, Instrument()->InstrumentProperties()->InstrumentType(),
        {COperationConstants::mappingAlias(), COperationConstants::mappingName()}, lcFieldMappingOperation());
    // A record that cannot be read leaves the current map and its unsaved flag as they were.
    if (!loaded)
        return false;
    m_Unsaved = false;
    // The views let go of the old measurements at once; they reload the loaded ones below (the
    // dataset's own properties notify their readers while it is filled).
    m_Dataset->clear();
    emit datasetChanged();
    m_Dataset->copyFrom(loaded.get());
    // Probe count and gyro ratio are those of the record, which may differ from the connected
    // instrument's.
    setOperationProbesCount(loaded->ProbeParameters()->MaxProbeId());
    setOperationGyroRatio(loaded->InstrumentProperties()->GyroRatio());
    // The rows follow the positions stored in the record, not those in the positions box. This
    // also resets every flag, so it has to come before the loop that fills them.
    rebuildPositions(loaded->PositionsParameters());
    const QVector<CMeasurement*>& measurements = *m_Dataset->Measurements();
    // Bounded by both lengths: with 30 measurements for 36 rows, the last 6 stay unmeasured with
    // the NaN flag set, and measurements beyond the last row get no flag.
    for (int i = 0; i < measurements.size() && i < m_IsPositionMeasured.size(); ++i)
    {
        // A stored measurement alone does not make a position measured, since a map also holds
        // placeholders; it needs a valid result.
        m_IsPositionMeasured[i] = measurements.at(i)->hasValidResult();
        m_HasNanResults[i] = measurements.at(i)->hasNanResult();
    }
    emit IsPositionMeasuredChanged(m_IsPositionMeasured);
    // The views were emptied above and are told to reload only if the first measurement has
    // probes, because the map is indexed by them.
    if (!measurements.isEmpty() && measurements.first()->probeResultCount() > 0)
        emit datasetChanged();
    qCInfo(lcFieldMappingOperation).noquote() << QStringLiteral("Loading data from file: %1").arg(QFileInfo(path).fileName());
    // Reported last, when the map is complete, with the number of measurements that were actually
    // taken over.
    COperationFiles::reportDamagedRecord(reader, path, m_Dataset->Measurements()->size(), lcFieldMappingOperation());
    return true;
}
