/*
 * Connects the positioning operation to its page. The constructor builds the chart's model over
 * the operation's dataset and subscribes to the operation and its instrument; from then on new
 * measurements extend the chart, while a changed dataset or gyromagnetic ratio reloads it.
 * Parameters travel through the operation's range parameters, which are loaded on opening and
 * saved before each start.
 */
#include "CPositioningOperationViewModel.h"

#include "CApplication.h"
#include "CServices.h"

#include <QQmlEngine>

CPositioningOperationViewModel::CPositioningOperationViewModel(COperation* operation, QQmlContext* rootContext,
                                                               QObject* parent)
    : COperationViewModel(rootContext, parent)
    , m_Operation(qobject_cast<CPositioningOperation*>(operation))
{
    m_Name = QStringLiteral("PositioningOperation");
    Q_ASSERT(m_Operation != nullptr);
    // The chart model reads from the operation, hence it is created after the check above and
    // before the connections that use it.
    m_Chart2DData = std::make_unique<CChart2DData>(m_Operation->Dataset(), m_Operation->OperationGyroRatio(),
                                                   CApplication::instance()->Services()->Preferences(), false);
    // The unique_ptr deletes the chart model; the QML engine must not do so as well.
    QQmlEngine::setObjectOwnership(m_Chart2DData.get(), QQmlEngine::CppOwnership);
    m_Connections << connect(m_Operation, &CPositioningOperation::newMeasResults, this,
                             &CPositioningOperationViewModel::onNewMeasResults)
                  << connect(m_Operation, &CPositioningOperation::datasetChanged, this,
                             &CPositioningOperationViewModel::onDatasetChanged)
                  << connect(m_Operation, &COperation::OperationGyroRatioChanged, this,
                             &CPositioningOperationViewModel::onGyroRatioChanged)
                  << connect(m_Operation->Instrument(), &CInstrument::newPAinformation, this,
                             &CPositioningOperationViewModel::onNewPAInfo);
}

CPositioningOperationViewModel::~CPositioningOperationViewModel()
{
    // The QObject base would disconnect too, but only after m_Chart2DData is destroyed. Doing it
    // here keeps a late signal from reaching a slot that uses it.
    for (const QMetaObject::Connection& connection : qAsConst(m_Connections))
        disconnect(connection);
}

QString CPositioningOperationViewModel::helpName() const
{
    return QStringLiteral("positioning");
}

void CPositioningOperationViewModel::start()
{
    // Saved first, so the preferences hold the parameters of the run even if it is stopped early.
    saveParametersToPreferences();
    m_Operation->start();
}

void CPositioningOperationViewModel::stop()
{
    m_Operation->stop();
}

void CPositioningOperationViewModel::loadParametersFromPreferences()
{
    m_Operation->RangeParameters()->loadParameters();
}

void CPositioningOperationViewModel::saveParametersToPreferences()
{
    m_Operation->RangeParameters()->saveParameters();
    storeUserPreferences();
}

// The operation numbers its measurements on across sessions while each session starts a new
// dataset, so the chart is told the measurement's place in the dataset, not its number.
void CPositioningOperationViewModel::onNewMeasResults(CMeasurement* measurement)
{
    // The first measurement of a session may carry number 58, yet its index is 0 and the chart is
    // told 1. A measurement that is not in the dataset gives -1 and is ignored.
    const int place = m_Operation->Dataset()->Measurements()->indexOf(measurement);
    if (place >= 0)
        m_Chart2DData->measurementAdded(place + 1);
}

void CPositioningOperationViewModel::onDatasetChanged()
{
    // Reloaded before the signal, so that whoever reacts to datasetChanged() finds the chart model
    // up to date.
    m_Chart2DData->reloadData();
    emit datasetChanged();
}

void CPositioningOperationViewModel::onNewPAInfo()
{
    const CInstrumentProperties* properties = m_Operation->Instrument()->InstrumentProperties();
    m_Operation->setOperationProbesCount(properties->ProbesCount());
    m_Operation->setOperationGyroRatio(properties->GyroRatio());
    m_Operation->RangeParameters()->loadParameters();
}

// Cells in tesla follow the ratio of the probe array now connected.
void CPositioningOperationViewModel::onGyroRatioChanged()
{
    // The ratio must be set before the reload. The shared slot also emits datasetChanged(),
    // although the dataset itself is the same.
    m_Chart2DData->setGyroRatio(m_Operation->OperationGyroRatio());
    onDatasetChanged();
}
