/*
 * Links the search page to its operation: start and stop are passed on, and the search range and
 * ratio are taken from the probe array, on request and whenever the instrument reports a new one.
 */
#include "CFieldSearchOperationViewModel.h"

CFieldSearchOperationViewModel::CFieldSearchOperationViewModel(COperation* operation, QQmlContext* rootContext,
                                                               QObject* parent)
    : COperationViewModel(rootContext, parent)
    , m_Operation(qobject_cast<CFieldSearchOperation*>(operation))
{
    m_Name = QStringLiteral("FieldSearchOperation");
    Q_ASSERT(m_Operation != nullptr);
    // The loading slot doubles as the handler for a new probe array, so range and ratio follow it
    // without a slot of their own.
    m_Connections.append(connect(m_Operation->Instrument(), &CInstrument::newPAinformation, this,
                                 &CFieldSearchOperationViewModel::loadParametersFromPreferences));
}

CFieldSearchOperationViewModel::~CFieldSearchOperationViewModel()
{
    for (const QMetaObject::Connection& connection : qAsConst(m_Connections))
        disconnect(connection);
}

QString CFieldSearchOperationViewModel::helpName() const
{
    return QStringLiteral("search");
}

// The search range is not stored before a run: a search leaves the user INI file as it was.
void CFieldSearchOperationViewModel::start()
{
    m_Operation->start();
}

void CFieldSearchOperationViewModel::stop()
{
    m_Operation->stop();
}

void CFieldSearchOperationViewModel::loadParametersFromPreferences()
{
    CInstrument* instrument = m_Operation->Instrument();
    // The range comes from the probe array and not from stored values, so a range saved earlier is
    // not read back here.
    m_Operation->RangeParameters()->loadFromProbeArray(instrument);
    m_Operation->setOperationGyroRatio(instrument->InstrumentProperties()->GyroRatio());
}

void CFieldSearchOperationViewModel::saveParametersToPreferences()
{
    m_Operation->RangeParameters()->saveParameters();
    storeUserPreferences();
}
