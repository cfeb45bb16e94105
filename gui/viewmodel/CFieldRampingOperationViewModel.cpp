/*
 * Runs the field-ramping page: it forwards start and stop to the operation, moves parameters
 * between the operation and the preferences, and tracks the selected probe. The selection is taken
 * from the instrument at construction and again after each report of a new probe array. start()
 * saves the parameters before the run begins.
 */
#include "CFieldRampingOperationViewModel.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcFieldRampingOperationViewModel, "KVBGUI.ViewModel.CFieldRampingOperationViewModel")
} // namespace

CFieldRampingOperationViewModel::CFieldRampingOperationViewModel(COperation* operation, QQmlContext* rootContext,
                                                                 QObject* parent)
    : COperationViewModel(rootContext, parent)
    , m_Operation(qobject_cast<CFieldRampingOperation*>(operation))
{
    m_Name = QStringLiteral("FieldRampingOperation");
    Q_ASSERT(m_Operation != nullptr);
    m_Connections << connect(m_Operation->Instrument(), &CInstrument::newPAinformation, this,
                             &CFieldRampingOperationViewModel::onNewPAInfo);
    const int position = selectedProbePosition(m_Operation->Instrument());
    // A negative position means there is no probe to select, and the index keeps its initial -1.
    if (position >= 0)
        setSelectedProbeIndex(position);
    qCDebug(lcFieldRampingOperationViewModel) << "CFieldRampingOperationViewModel()";
}

CFieldRampingOperationViewModel::~CFieldRampingOperationViewModel()
{
    for (const QMetaObject::Connection& connection : qAsConst(m_Connections))
        disconnect(connection);
    qCDebug(lcFieldRampingOperationViewModel) << "~CFieldRampingOperationViewModel()";
}

QString CFieldRampingOperationViewModel::helpName() const
{
    return QStringLiteral("ramping");
}

void CFieldRampingOperationViewModel::setSelectedProbeIndex(int index)
{
    // Setting the same index again emits nothing, which keeps a two-way QML binding from looping.
    if (m_SelectedProbeIndex == index)
        return;
    m_SelectedProbeIndex = index;
    emit SelectedProbeIndexChanged(index);
}

QList<QObject*> CFieldRampingOperationViewModel::ProbeProperties() const
{
    return probePropertiesOf(m_Operation->Instrument());
}

void CFieldRampingOperationViewModel::start()
{
    saveParametersToPreferences();
    m_Operation->start();
}

void CFieldRampingOperationViewModel::stop()
{
    // Passed on without the confirmation that the mapping page asks for.
    m_Operation->stop();
}

void CFieldRampingOperationViewModel::loadParametersFromPreferences()
{
    m_Operation->TargetParameters()->loadParameters();
    // The probe parameters are filled from the instrument's probe array, unlike the target and
    // range parameters around them.
    m_Operation->ProbeParameters()->loadParmsFromProbeArray(m_Operation->Instrument());
    m_Operation->RangeParameters()->loadParameters();
}

void CFieldRampingOperationViewModel::saveParametersToPreferences()
{
    m_Operation->TargetParameters()->saveParameters();
    m_Operation->ProbeParameters()->saveParameters();
    m_Operation->RangeParameters()->saveParameters();
    storeUserPreferences();
}

// The page's probe count is the ramping operation's own; only the probe list is refreshed.
void CFieldRampingOperationViewModel::onNewPAInfo()
{
    CInstrument* instrument = m_Operation->Instrument();
    m_Operation->ProbeParameters()->loadParmsFromProbeArray(instrument);
    m_Operation->setOperationGyroRatio(instrument->InstrumentProperties()->GyroRatio());
    m_Operation->RangeParameters()->loadParameters();
    // Dropping to -1 before the list is announced keeps an old index from pointing into a new
    // list. It also makes a repeated selection visible: if probe 2 was selected and is again, QML
    // sees -1 and then 2.
    setSelectedProbeIndex(-1);
    emit ProbePropertiesChanged();
    const int position = selectedProbePosition(instrument);
    if (position >= 0)
        setSelectedProbeIndex(position);
}
