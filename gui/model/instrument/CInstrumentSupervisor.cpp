/*
 * Turns each instrument list from the endpoint into a decision to connect, reconnect or
 * disconnect, and passes the instrument side's log messages to the Qt log. The list slot rebuilds
 * two parallel containers, one shown to the user interface and one holding the catalog's
 * connection records. setActiveInstrument() searches the first and hands the endpoint the record
 * at the same index. The active and the vanished resource carry the choice from one list to the
 * next, because the list itself is replaced each time.
 */
#include "instrument/CInstrumentSupervisor.h"

#include "CApplication.h"
#include "CServices.h"
#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInstrumentSupervisor, "KVBGUI.Model.Instrument.CInstrumentSupervisor")

namespace {

CUserPreferences* userPreferences()
{
    return CApplication::instance()->Services()->Preferences()->UserPreferences();
}

} // namespace

// m_Endpoint is declared before m_Instrument, so it is built first and destroyed last, as
// CInstrument requires of the endpoint it is given.
CInstrumentSupervisor::CInstrumentSupervisor(VQL::CInstrumentCatalog& catalog, QObject* parent)
    : QObject(parent),
      m_ConnectedInstruments(new QList<CConnectedInstrument>()),
      m_Endpoint(catalog, this),
      m_Instrument(&m_Endpoint, this)
{
    qCDebug(lcInstrumentSupervisor) << "CInstrumentSupervisor()";
    m_ListConnection = connect(&m_Endpoint, &CGUICatalogInterfaceManager::newInstrumentList, this,
                               &CInstrumentSupervisor::onNewInstrumentList);
    m_LogConnection = connect(&m_Endpoint, &CGUICatalogInterfaceManager::newLogMessage, this,
                              &CInstrumentSupervisor::onNewLogMessage);
}

// The endpoint is a member and outlives this body, so its signals are cut before the list that the
// slot writes to is deleted.
CInstrumentSupervisor::~CInstrumentSupervisor()
{
    disconnect(m_ListConnection);
    disconnect(m_LogConnection);
    delete m_ConnectedInstruments;
    qCDebug(lcInstrumentSupervisor) << "~CInstrumentSupervisor()";
}

// Changes only the flag and signals it; the endpoint is not told. Connecting goes through
// setActiveInstrument().
void CInstrumentSupervisor::setHasActiveInstrument(bool active)
{
    if (m_HasActiveInstrument == active)
        return;
    m_HasActiveInstrument = active;
    emit HasActiveInstrumentChanged(m_HasActiveInstrument);
}

// Switching straight from one listed instrument to another emits no HasActiveInstrumentChanged,
// since the flag stays true.
void CInstrumentSupervisor::setActiveInstrument(const QString& resource)
{
    // An explicit choice, even of an unlisted resource, ends the wait for a vanished instrument.
    m_VanishedResource.clear();
    for (int i = 0; i < m_ConnectedInstruments->size(); ++i)
    {
        if (!m_ConnectedInstruments->at(i).matchesResource(resource))
            continue;
        setHasActiveInstrument(true);
        m_ActiveResource = resource;
        m_Endpoint.l_SetCurrentInstrument(m_Connections.at(static_cast<std::size_t>(i)));
        return;
    }
    setHasActiveInstrument(false);
    m_ActiveResource.clear();
    qCWarning(lcInstrumentSupervisor).noquote() << "CInstrumentSupervisor::setActiveInstrument: Instrument index not in the list.";
}

void CInstrumentSupervisor::l_Disconnect()
{
    m_Endpoint.l_SetCurrentInstrument(VQL::CInstrumentCatalog::sInstrumentConnection("", "", 0));
    setHasActiveInstrument(false);
    m_ActiveResource.clear();
}

void CInstrumentSupervisor::clearActiveInstrument()
{
    // Forgotten here so that the next list does not reconnect what the user disconnected; the
    // default instrument can still be connected by that list.
    m_VanishedResource.clear();
    l_Disconnect();
}

// Returns a copy, which stays valid when the next list clears the container.
std::optional<CConnectedInstrument> CInstrumentSupervisor::findDefaultInstrument() const
{
    const QString defaultInstrument = userPreferences()->DefaultInstrument();
    for (const CConnectedInstrument& instrument : qAsConst(*m_ConnectedInstruments))
    {
        if (instrument.resource() == defaultInstrument)
            return instrument;
    }
    return std::nullopt;
}

void CInstrumentSupervisor::setSerialPortSettings(const QString& portName, int baudrate)
{
    m_Endpoint.setSerialPortSettings(portName, baudrate);
}

void CInstrumentSupervisor::sync()
{
    m_Endpoint.syncControls();
    // The port the user saved is what the instrument side offers from the start; the endpoint's
    // own initial settings would leave the port empty until the settings page is applied.
    const CUserPreferences* prefs = userPreferences();
    setSerialPortSettings(prefs->SerialPort(), prefs->Baudrate());
    m_Endpoint.syncObservers();
}

void CInstrumentSupervisor::subscribe()
{
    m_Endpoint.subscribe();
}

void CInstrumentSupervisor::operate() {}

void CInstrumentSupervisor::onNewInstrumentList(VQL::CInstrumentCatalog::tInstrumentList instrumentList)
{
    m_ConnectedInstruments->clear();
    m_Connections.clear();
    bool activeListed = false;
    bool vanishedListed = false;
    for (VQL::CInstrumentCatalog::sInstrumentConnection& connection : instrumentList)
    {
        const CConnectedInstrument instrument(QString::fromStdString(connection.Resource), QString::fromStdString(connection.Name),
                                              static_cast<InstrumentInterface::eConnectionInterface>(connection.Interface));
        if (instrument.matchesResource(m_ActiveResource))
            activeListed = true;
        if (!m_VanishedResource.isEmpty() && instrument.matchesResource(m_VanishedResource))
            vanishedListed = true;
        // The record is moved from here, so its strings must be read before this line. Both
        // containers grow together to keep their indexes equal.
        m_Connections.push_back(std::move(connection));
        m_ConnectedInstruments->append(instrument);
    }

    if (!m_HasActiveInstrument && vanishedListed)
    {
        // Back after a drop-out: the user's choice holds, rather than the default instrument.
        const QString vanished = m_VanishedResource;
        qCInfo(lcInstrumentSupervisor).noquote() << "Connecting again to instrument:" << vanished;
        // Passes the local copy: setActiveInstrument() clears m_VanishedResource first, which
        // would empty a reference to that member.
        setActiveInstrument(vanished);
    }
    else if (!m_HasActiveInstrument)
    {
        const std::optional<CConnectedInstrument> defaultInstrument = findDefaultInstrument();
        if (defaultInstrument)
        {
            setActiveInstrument(defaultInstrument->resource());
            // Only a default instrument found in the very first list is announced. If the first
            // list is empty and the second holds it, it is connected without this signal.
            if (m_FirstList)
            {
                m_FirstList = false;
                emit firstConnectionWithDefaultInstrument();
            }
        }
    }
    else if (!activeListed && !m_ActiveResource.isEmpty())
    {
        // Copied first because l_Disconnect() clears m_ActiveResource.
        const QString vanished = m_ActiveResource;
        l_Disconnect();
        // Example: A is active and a list holds only B, so A is disconnected and remembered. If
        // the next list holds A and B, A is connected even when B is the default. If it holds only
        // B and B is the default, B is connected and A is forgotten.
        m_VanishedResource = vanished;
    }

    m_FirstList = false;
    // Emitted last, so receivers see the connection state already settled for this list.
    emit newInstrumentList(m_ConnectedInstruments);
}

// The instrument side's text as it stands, without the quotes QDebug puts around a string.
void CInstrumentSupervisor::onNewLogMessage(VQL::CInstrumentCatalog::sLogMessage logMessage)
{
    const QString message = QString::fromStdString(logMessage.Message);
    switch (logMessage.Level)
    {
    case VQL::CInstrumentCatalog::kLogCritical:
        qCCritical(lcInstrumentSupervisor).noquote() << message;
        break;
    case VQL::CInstrumentCatalog::kLogInfo:
        qCInfo(lcInstrumentSupervisor).noquote() << message;
        break;
    case VQL::CInstrumentCatalog::kLogWarning:
        qCWarning(lcInstrumentSupervisor).noquote() << message;
        break;
    // Messages of other levels are dropped.
    default:
        break;
    }
}
