/*
 * Connects the field-mapping operation to the four models its page shows. The constructor builds
 * the models over the operation's dataset and subscribes to the operation and its instrument. From
 * then on, a dataset change reloads all four models, a change of position re-reads the table
 * alone, and a new gyromagnetic ratio is stored in every model before the same full reload. User
 * commands go the other way: start and stop ask for confirmation before they reach the operation,
 * and load and save pass through helpers that call back with a path.
 */
#include "CFieldMappingOperationViewModel.h"

#include "CApplication.h"
#include "CServices.h"
#include "utils/CUtils.h"

#include <QLoggingCategory>
#include <QQmlEngine>

namespace {
Q_LOGGING_CATEGORY(lcFieldMappingOperationViewModel, "KVBGUI.ViewModel.CFieldMappingOperationViewModel")
} // namespace

CFieldMappingOperationViewModel::CFieldMappingOperationViewModel(COperation* operation, QQmlContext* rootContext,
                                                                 QObject* parent)
    : COperationViewModel(rootContext, parent)
    , m_Operation(qobject_cast<CFieldMappingOperation*>(operation))
{
    m_Name = QStringLiteral("FieldMappingOperation");
    // The cast gives null for an operation of another type, and the lines below dereference it.
    // The assertion checks this in debug builds only, so the caller has to pass the right type.
    Q_ASSERT(m_Operation != nullptr);
    const CDataset* dataset = m_Operation->Dataset();
    // The ratio is read once here; later values reach the models through onGyroRatioChanged.
    const double gyroRatio = m_Operation->OperationGyroRatio();
    const CPreferences* preferences = CApplication::instance()->Services()->Preferences();
    m_TableIndexData = std::make_unique<CMeasurementsOnlyListModel>(dataset, gyroRatio, preferences);
    m_TableData = std::make_unique<CSingleMeasurementListModel>(dataset, gyroRatio, preferences);
    m_Chart3DData = std::make_unique<CAllProbeResultsListModel>(dataset, gyroRatio, preferences);
    m_Chart2DData = std::make_unique<CChart2DData>(dataset, gyroRatio, preferences, false);
    // The models belong to the unique_ptr members. Marking them as C++ owned keeps the QML engine
    // from garbage-collecting an object that the view-model will delete itself.
    for (QObject* model : std::initializer_list<QObject*>{m_TableIndexData.get(), m_TableData.get(),
                                                          m_Chart3DData.get(), m_Chart2DData.get()})
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);

    // Each connection is kept so that the destructor can cut it by handle.
    m_Connections << connect(m_Operation, &CFieldMappingOperation::newMeasResults, this,
                             &CFieldMappingOperationViewModel::onNewMeasResults)
                  << connect(m_Operation, &CFieldMappingOperation::datasetChanged, this,
                             &CFieldMappingOperationViewModel::onDatasetChanged)
                  << connect(m_Operation, &CFieldMappingOperation::TotalPositionsCountChanged, this,
                             &CFieldMappingOperationViewModel::onTotalPositionsCountChanged)
                  << connect(m_Operation, &CFieldMappingOperation::CurrentPositionChanged, this,
                             &CFieldMappingOperationViewModel::onCurrentPositionChanged)
                  << connect(m_Operation, &COperation::OperationGyroRatioChanged, this,
                             &CFieldMappingOperationViewModel::onGyroRatioChanged)
                  << connect(m_Operation->Instrument(), &CInstrument::newPAinformation, this,
                             &CFieldMappingOperationViewModel::onNewPAInfo);
    qCDebug(lcFieldMappingOperationViewModel) << "CFieldMappingOperationViewModel()";
}

CFieldMappingOperationViewModel::~CFieldMappingOperationViewModel()
{
    // Cut here because the models are destroyed right after this body, while QObject's own
    // disconnection comes later still; a signal in between would reach slots that use deleted
    // models. qAsConst keeps the loop from detaching the vector.
    for (const QMetaObject::Connection& connection : qAsConst(m_Connections))
        disconnect(connection);
    qCDebug(lcFieldMappingOperationViewModel) << "~CFieldMappingOperationViewModel()";
}

QString CFieldMappingOperationViewModel::helpName() const
{
    return QStringLiteral("mapping");
}

void CFieldMappingOperationViewModel::start()
{
    // A refusal leaves zoom, stored parameters and operation as they were.
    if (!m_Operation->confirmStartOfNewRun())
        return;
    // Asked before start() is called; a session already in progress keeps the user's zoom.
    if (!m_Operation->SessionInProgress())
        emit resetChartZoom();
    saveParametersToPreferences();
    m_Operation->start();
}

void CFieldMappingOperationViewModel::stop()
{
    if (CUtils::confirmStop())
        m_Operation->stop();
}

void CFieldMappingOperationViewModel::load()
{
    // The callback only reads the given path into the operation; its result is returned to the
    // helper.
    loadRecordFile(m_Operation, [this](const QString& path) { return m_Operation->loadFromFile(path); });
}

void CFieldMappingOperationViewModel::save()
{
    saveRecordFile(m_Operation, [this](const QString& path) { return m_Operation->saveToFile(path); });
}

void CFieldMappingOperationViewModel::loadParametersFromPreferences()
{
    m_Operation->PositionsParameters()->loadParameters();
    m_Operation->RangeParameters()->loadParameters();
}

void CFieldMappingOperationViewModel::saveParametersToPreferences()
{
    m_Operation->PositionsParameters()->saveParameters();
    m_Operation->RangeParameters()->saveParameters();
    // Comes last, once both parameter sets have been saved.
    storeUserPreferences();
}

// The models are refreshed only through datasetChanged.
void CFieldMappingOperationViewModel::onNewMeasResults(CMeasurement*)
{
}

void CFieldMappingOperationViewModel::onDatasetChanged()
{
    m_TableData->reloadData();
    m_Chart2DData->reloadData();
    m_Chart3DData->reloadData();
    m_TableIndexData->reloadData();
    // Emitted after the four reloads, so a listener finds the models up to date.
    emit datasetChanged();
}

void CFieldMappingOperationViewModel::onTotalPositionsCountChanged(int)
{
    emit resetChartZoom();
}

// The table shows the probe results of the measurement at that 0-based position.
void CFieldMappingOperationViewModel::onCurrentPositionChanged(int position)
{
    // Position 0 selects measurement 1, position 4 selects measurement 5. The reload then
    // announces the rows of the new selection; the other three models do not depend on it here.
    m_TableData->selectMeasurement(position + 1);
    m_TableData->reloadData();
}

void CFieldMappingOperationViewModel::onNewPAInfo()
{
    const CInstrumentProperties* properties = m_Operation->Instrument()->InstrumentProperties();
    m_Operation->setOperationProbesCount(properties->ProbesCount());
    m_Operation->setOperationGyroRatio(properties->GyroRatio());
    // Loaded last, when the operation already has the probe count and ratio of the new probe
    // array. The position parameters are left alone.
    m_Operation->RangeParameters()->loadParameters();
}

// Cells in tesla follow the operation's ratio: that of the probe array read after the page
// opened, or that of a loaded mapping record.
void CFieldMappingOperationViewModel::onGyroRatioChanged()
{
    const double gyroRatio = m_Operation->OperationGyroRatio();
    m_TableIndexData->setGyroRatio(gyroRatio);
    m_TableData->setGyroRatio(gyroRatio);
    m_Chart3DData->setGyroRatio(gyroRatio);
    m_Chart2DData->setGyroRatio(gyroRatio);
    // CDatasetListModel::setGyroRatio only stores the number, so cells keep their old values until
    // this reload. It runs once, after all four models have the ratio.
    onDatasetChanged();
}
