/*
 * Gives the measurement pages their common ground: access to the user preferences, the probe list
 * for QML and the dialogs around loading and saving a record file. initialize() runs the virtual
 * loadParametersFromPreferences(), so a page fills in its parameters by overriding that slot. The
 * file helpers do the asking themselves and leave the reading or writing to a function the caller
 * passes in.
 */
#include "COperationViewModel.h"

#include "CApplication.h"
#include "CServices.h"
#include "instrument/CInstrument.h"
#include "operations/COperation.h"
#include "operations/COperationConstants.h"
#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"
#include "utils/CUtils.h"

#include <QQmlEngine>

COperationViewModel::COperationViewModel(QQmlContext* rootContext, QObject* parent)
    : CPageViewModel(parent)
    , m_RootContext(rootContext)
{
}

COperationViewModel::~COperationViewModel() = default;

void COperationViewModel::initialize()
{
    // Reaches the subclass's override because the object is complete by now. The same call in this
    // class's constructor would run the empty version below.
    loadParametersFromPreferences();
}

void COperationViewModel::loadParametersFromPreferences()
{
}

void COperationViewModel::saveParametersToPreferences()
{
}

CUserPreferences* COperationViewModel::userPreferences()
{
    // The application object and its services must exist before any page uses this.
    return CApplication::instance()->Services()->Preferences()->UserPreferences();
}

QList<QObject*> COperationViewModel::probePropertiesOf(const CInstrument* instrument)
{
    QList<QObject*> probes;
    if (instrument == nullptr)
        return probes;
    for (CProbeProperties* probe : *instrument->ProbeProperties())
    {
        // The instrument owns its probes; QML must never collect them.
        QQmlEngine::setObjectOwnership(probe, QQmlEngine::CppOwnership);
        probes.append(probe);
    }
    return probes;
}

int COperationViewModel::selectedProbePosition(const CInstrument* instrument)
{
    // With probe numbers 4, 7, 9 and a preference of 7 the result is 1. A preference of 5 gives
    // -1, the same answer as no instrument, so callers must check before indexing.
    if (instrument == nullptr)
        return -1;
    const int wanted = userPreferences()->SelectedProbeNumber();
    const QVector<CProbeProperties*>& probes = *instrument->ProbeProperties();
    for (int i = 0; i < probes.size(); ++i)
    {
        if (probes.at(i)->ProbeNumber() == wanted)
            return i;
    }
    return -1;
}

void COperationViewModel::storeUserPreferences()
{
    userPreferences()->saveSettings();
}

void COperationViewModel::loadRecordFile(const COperation* operation, const std::function<bool(const QString&)>& load)
{
    if (operation->hasUnsavedResults()
        && !CUtils::askConfirmation(COperationConstants::leaveQuestion(), COperationConstants::leaveConsequence()))
        return;
    const QString path =
        CUtils::getOpenFileName(tr("Open File"), userPreferences()->ExportPath(), CUtils::recordFileFilter());
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        load(path);
}

void COperationViewModel::saveRecordFile(const COperation* operation, const std::function<bool(const QString&)>& save)
{
    // Needs an operation with an instrument, whose model and serial number become part of the
    // proposed name.
    const CInstrumentProperties* properties = operation->Instrument()->InstrumentProperties();
    const QString proposed = userPreferences()->ExportPath() + QLatin1Char('/')
        + CUtils::getDefaultResultFileName(properties->PAModel(), properties->PASerialNum(), operation->Name());
    const QString path = CUtils::getSaveFileName(tr("Save File"), proposed, CUtils::recordFileFilter());
    if (!path.isEmpty())
        save(path);
}
