/*
 * Keeps the page's models in step with the operation: its signals arrive at slots that either hand
 * a new measurement's index to each model or replace the whole set of models. A replacement runs
 * destroy, then create, because creation does nothing while existDatasetViewModel is set; only a
 * load then also fills the new models and emits datasetChanged. The commands go to the operation,
 * and the models follow through its signals rather than through the commands. The dataset
 * view-model and the table are deleted here, although both are exposed to QML.
 */
#include "CChronologicalOperationViewModel.h"

#include "CAdvancedDatasetViewModel.h"
#include "CApplication.h"
#include "CDriftDatasetViewModel.h"
#include "CServices.h"
#include "CSingleMeasurementListModel.h"
#include "CSingleProbeListModel.h"
#include "utils/CUtils.h"

#include <QQmlEngine>

#include <algorithm>

CChronologicalOperationViewModel::CChronologicalOperationViewModel(COperation* operation, QQmlContext* rootContext,
                                                                   bool withChart3D, QObject* parent)
    : COperationViewModel(rootContext, parent)
    , m_Operation(qobject_cast<CChronologicalOperation*>(operation))
    , m_WithChart3D(withChart3D)
{
    // The cast gives null for an operation of another class, and everything below dereferences
    // m_Operation.
    Q_ASSERT(m_Operation != nullptr);
    createDatasetViewModel();
    // The handles are kept so that the destructor can cut exactly these connections.
    m_Connections << connect(m_Operation, &CChronologicalOperation::newMeasResults, this,
                             &CChronologicalOperationViewModel::onNewMeasResults)
                  << connect(m_Operation, &CChronologicalOperation::operationFinished, this,
                             &CChronologicalOperationViewModel::onOperationFinished)
                  << connect(m_Operation, &CChronologicalOperation::datasetUnloaded, this,
                             &CChronologicalOperationViewModel::onDatasetUnloaded)
                  << connect(m_Operation, &CChronologicalOperation::datasetLoaded, this,
                             &CChronologicalOperationViewModel::onDatasetLoaded)
                  << connect(m_Operation->Instrument(), &CInstrument::newPAinformation, this,
                             &CChronologicalOperationViewModel::onNewPAInfo);
    lookUpSelectedProbe();
}

// The models are deleted with the page, at once: the operation and its dataset may be released
// right after the page.
CChronologicalOperationViewModel::~CChronologicalOperationViewModel()
{
    // Cut before the models go, so that no signal of the operation or instrument reaches a slot
    // while they are being deleted.
    for (const QMetaObject::Connection& connection : qAsConst(m_Connections))
        disconnect(connection);
    if (m_ExistDatasetViewModel)
        releaseDatasetViewModel(false);
    // These still wait for the event loop to delete them. An entry whose object is already gone
    // reads as null, and deleting null does nothing.
    for (const QPointer<QObject>& released : qAsConst(m_Released))
        delete released.data();
}

void CChronologicalOperationViewModel::setDatasetViewModel(CChronologicalDatasetViewModel* viewModel)
{
    if (m_DatasetViewModel == viewModel)
        return;
    m_DatasetViewModel = viewModel;
    emit DatasetViewModelChanged(viewModel);
}

void CChronologicalOperationViewModel::setExistDatasetViewModel(bool exist)
{
    if (m_ExistDatasetViewModel == exist)
        return;
    m_ExistDatasetViewModel = exist;
    emit existDatasetViewModelChanged(exist);
}

// -1 means that no probe is selected.
void CChronologicalOperationViewModel::setSelectedProbeIndex(int index)
{
    if (m_SelectedProbeIndex == index)
        return;
    m_SelectedProbeIndex = index;
    emit SelectedProbeIndexChanged(index);
}

QList<QObject*> CChronologicalOperationViewModel::ProbeProperties() const
{
    return probePropertiesOf(m_Operation->Instrument());
}

void CChronologicalOperationViewModel::start()
{
    // A refusal returns before the parameters are written to the preferences.
    if (!m_Operation->confirmStartOfNewRun())
        return;
    saveParametersToPreferences();
    m_Operation->start();
}

void CChronologicalOperationViewModel::stop()
{
    if (CUtils::confirmStop())
        m_Operation->stop();
}

void CChronologicalOperationViewModel::load()
{
    // Only the file is handled here; the models are rebuilt when the operation emits
    // datasetUnloaded or datasetLoaded.
    loadRecordFile(m_Operation, [this](const QString& path) { return m_Operation->loadFromFile(path); });
}

void CChronologicalOperationViewModel::save()
{
    saveRecordFile(m_Operation, [this](const QString& path) { return m_Operation->saveToFile(path); });
}

void CChronologicalOperationViewModel::changeSlope()
{
    m_Operation->changeSlope();
}

void CChronologicalOperationViewModel::loadParametersFromPreferences()
{
    m_Operation->DurationParameters()->loadParameters();
    m_Operation->DriftParameters()->loadParameters();
    // Unlike the other three groups, the probe parameters are taken from the instrument, even
    // though saveParametersToPreferences() saves them too.
    m_Operation->ProbeParameters()->loadParmsFromProbeArray(m_Operation->Instrument());
    m_Operation->RangeParameters()->loadParameters();
}

void CChronologicalOperationViewModel::saveParametersToPreferences()
{
    m_Operation->DurationParameters()->saveParameters();
    m_Operation->ProbeParameters()->saveParameters();
    m_Operation->DriftParameters()->saveParameters();
    m_Operation->RangeParameters()->saveParameters();
    // Comes last, after all four groups have been saved.
    storeUserPreferences();
}

// A measurement of a probe-array run is not appended to the table: the table shows one selected
// measurement and the page reloads it.
void CChronologicalOperationViewModel::onNewMeasResults(CMeasurement* measurement)
{
    if (!m_ExistDatasetViewModel || measurement == nullptr)
        return;
    const int index = measurement->Index();
    // Asks the dataset's own probe parameters, as createDatasetViewModel() did when it chose the
    // table class, so the test fits the table that is shown.
    if (!m_Operation->Dataset()->ProbeParameters()->UseProbeArray() && m_TableData)
        m_TableData->measurementAdded(index);
    if (CAllProbeResultsListModel* chart3D = chart3DData())
        chart3D->measurementAdded(index);
    m_DatasetViewModel->TableIndexData()->measurementAdded(index);
    m_DatasetViewModel->Chart2DData()->measurementAdded(index);
    m_DatasetViewModel->Chart2DSlopeData()->measurementAdded(index);
}

void CChronologicalOperationViewModel::onOperationFinished()
{
    CUtils::showMeasureFinished();
}

// No reload follows: the new models stand over the operation's dataset as it is now, and
// datasetChanged is not emitted.
void CChronologicalOperationViewModel::onDatasetUnloaded()
{
    destroyDatasetViewModel();
    createDatasetViewModel();
}

void CChronologicalOperationViewModel::onDatasetLoaded()
{
    // Needed even right after an unload: onDatasetUnloaded() has already built a new pair, and
    // createDatasetViewModel() would keep it.
    destroyDatasetViewModel();
    createDatasetViewModel();
    reloadDatasetViewModel();
}

void CChronologicalOperationViewModel::onNewPAInfo()
{
    CInstrument* instrument = m_Operation->Instrument();
    m_Operation->ProbeParameters()->loadParmsFromProbeArray(instrument);
    // Models that already exist keep the ratio they were built with; the new one reaches the
    // models at the next createDatasetViewModel().
    m_Operation->setOperationGyroRatio(instrument->InstrumentProperties()->GyroRatio());
    m_Operation->RangeParameters()->loadParameters();
    refreshProbeList();
}

CAllProbeResultsListModel* CChronologicalOperationViewModel::chart3DData() const
{
    // Gives null for the drift page's class and also when there is no dataset view-model.
    auto* advanced = qobject_cast<CAdvancedDatasetViewModel*>(m_DatasetViewModel.data());
    return advanced != nullptr ? advanced->Chart3DData() : nullptr;
}

void CChronologicalOperationViewModel::createDatasetViewModel()
{
    if (m_ExistDatasetViewModel)
        return;
    CChronologicalDatasetViewModel* viewModel = nullptr;
    if (m_WithChart3D)
        viewModel = new CAdvancedDatasetViewModel(m_Operation);
    else
        viewModel = new CDriftDatasetViewModel(m_Operation);
    // Deletion belongs to releaseDatasetViewModel(), so the QML engine must not garbage-collect
    // the object.
    QQmlEngine::setObjectOwnership(viewModel, QQmlEngine::CppOwnership);
    // Announced while its TableData is still null and existDatasetViewModel still false. The flag
    // is raised at the end, when both objects are in place.
    setDatasetViewModel(viewModel);

    const CDataset* dataset = m_Operation->Dataset();
    const double gyroRatio = m_Operation->OperationGyroRatio();
    const CPreferences* preferences = CApplication::instance()->Services()->Preferences();
    CDatasetListModel* table = nullptr;
    // With a probe array the table shows one measurement and onNewMeasResults() leaves it alone;
    // otherwise it is told of each new measurement.
    if (dataset->ProbeParameters()->UseProbeArray())
        table = new CSingleMeasurementListModel(dataset, gyroRatio, preferences);
    else
        table = new CSingleProbeListModel(dataset, gyroRatio, preferences);
    QQmlEngine::setObjectOwnership(table, QQmlEngine::CppOwnership);
    m_TableData = table;
    viewModel->setTableData(table);
    setExistDatasetViewModel(true);
}

void CChronologicalOperationViewModel::reloadDatasetViewModel()
{
    if (!m_ExistDatasetViewModel)
        return;
    if (m_TableData)
        m_TableData->reloadData();
    if (CAllProbeResultsListModel* chart3D = chart3DData())
        chart3D->reloadData();
    m_DatasetViewModel->TableIndexData()->reloadData();
    m_DatasetViewModel->Chart2DData()->reloadData();
    m_DatasetViewModel->Chart2DSlopeData()->reloadData();
    // Emitted last, so that receivers find every model already reloaded.
    emit datasetChanged();
}

void CChronologicalOperationViewModel::destroyDatasetViewModel()
{
    if (!m_ExistDatasetViewModel)
        return;
    // The models are emptied first because their deletion is deferred and views may stay bound to
    // them until then.
    if (m_TableData)
        m_TableData->clearData();
    if (CAllProbeResultsListModel* chart3D = chart3DData())
        chart3D->clearData();
    m_DatasetViewModel->TableIndexData()->clearData();
    m_DatasetViewModel->Chart2DData()->resetRanges();
    m_DatasetViewModel->Chart2DSlopeData()->resetRanges();
    releaseDatasetViewModel(true);
}

// DatasetViewModel keeps naming the released object until the next one replaces it; QML may
// still read it while the load's signals are delivered, hence the deferred deletion.
void CChronologicalOperationViewModel::releaseDatasetViewModel(bool deferred)
{
    CChronologicalDatasetViewModel* viewModel = m_DatasetViewModel.data();
    CDatasetListModel* table = m_TableData.data();
    // Cleared at once, after the raw pointer was taken, so that nothing here uses the table while
    // it waits for deletion.
    m_TableData.clear();
    // Drops all receivers of the view-model's signals, so the end of its table is not reported to
    // QML. QPointers do not depend on signals and still become null.
    if (viewModel != nullptr)
        viewModel->disconnect();
    // The table goes first, while the view-model that refers to it still exists.
    for (QObject* object : {static_cast<QObject*>(table), static_cast<QObject*>(viewModel)})
    {
        if (object == nullptr)
            continue;
        if (deferred)
        {
            object->deleteLater();
            // Drops the entries deleted since the last release, so the list does not grow with
            // each load. An unload and a load without a return to the event loop between them
            // leave four entries; the next release after that return removes them.
            m_Released.erase(std::remove_if(m_Released.begin(), m_Released.end(),
                                            [](const QPointer<QObject>& kept) { return kept.isNull(); }),
                             m_Released.end());
            m_Released.append(object);
        }
        else
        {
            delete object;
        }
    }
    // Lowering the flag is what lets the next createDatasetViewModel() run.
    setExistDatasetViewModel(false);
}

void CChronologicalOperationViewModel::refreshProbeList()
{
    // Reset first, so that the lookup below counts as a change even when it finds the old
    // position: with probe 2 before and after, the signals carry -1 and then 2. If nothing is
    // found, -1 stays.
    setSelectedProbeIndex(-1);
    m_Operation->setOperationProbesCount(m_Operation->Instrument()->InstrumentProperties()->ProbesCount());
    emit ProbePropertiesChanged();
    lookUpSelectedProbe();
}

void CChronologicalOperationViewModel::lookUpSelectedProbe()
{
    const int position = selectedProbePosition(m_Operation->Instrument());
    // A negative position means not found and leaves the index as it was.
    if (position >= 0)
        setSelectedProbeIndex(position);
}
