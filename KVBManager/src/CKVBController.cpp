/*
 * Runs the instrument work on a mailbox thread and publishes state, resources, errors and log
 * records through controls on the manager catalog. To change the work, a public operation stops
 * the thread, updates the shared members, sets the state and then starts the thread with the timer
 * armed at 0 ms. The timer only posts a message; the mailbox thread takes it, picks the work from
 * the state, and either arms the timer for the next scan or stops after a run. Work ends in the
 * quit message, which aborts the held unit and then publishes kIdle.
 */
#include "CKVBController.h"

#include "CException.h"

#include <algorithm>
#include <utility>

namespace VQL {

namespace {

constexpr const char* kContext = "KVBManager.Controller";

} // namespace

CKVBController::CKVBController(CKVBManagerCatalog& catalog, std::string defaultScriptPath, std::string customScriptFolder)
    : m_ControllerStateControl(catalog.ControllerState),
      m_ResourceListControl(catalog.ResourceList),
      m_PAInfoControl(catalog.PAInfo),
      m_SearchProgressControl(catalog.SearchProgress),
      m_SearchResultControl(catalog.SearchResult),
      m_MeasurementResultsControl(catalog.MeasurementResults),
      m_ControllerErrorControl(catalog.ControllerError),
      m_LogMessageControl(catalog.LogMessage),
      m_RBStartControl(catalog.RBStart),
      m_Timer([this] { l_PostTimerTick(); }),
      m_RequestedState(l_IdleState()),
      m_LastAppliedState(l_IdleState()),
      m_DefaultScriptPath(std::move(defaultScriptPath)),
      m_CustomScriptFolder(std::move(customScriptFolder))
{
    l_Trace("VQL::CKVBController::CKVBController", VQL_LOCATION);
}

CKVBController::~CKVBController()
{
    // A destructor must not let an exception out, which would terminate the program; swallowing it
    // here also makes sure that Stop is still reached.
    try
    {
        l_Trace("VQL::CKVBController::~CKVBController", VQL_LOCATION);
    }
    catch (...)
    {
    }
    // The thread has to end while this class is still whole, because the quit message is handled
    // by the virtual HandleMessage, which uses the members declared here.
    Stop();
}

// ---- public operations ----------------------------------------------------------------------

void CKVBController::Stop()
{
    m_Timer.Stop();
    // The qualified name picks the base class's Stop; unqualified, this method would call itself
    // without end.
    ThreadedMailbox::CThreadedMailBox<sKVBControllerMailBoxMsg>::Stop();
    // A tick that was queued before the quit message still ran and may have armed the timer again;
    // stopping it once more leaves no tick behind.
    m_Timer.Stop();
}

void CKVBController::ScanInstruments(Instrument::CVISAResourceManager* resourceManager, const std::string& watchedResource)
{
    l_Trace("VQL::CKVBController::ScanInstruments", VQL_LOCATION);
    // Must come before the driver pointer is cleared: the quit handling aborts the unit through
    // m_Instrument and would find null otherwise.
    Stop();
    m_Instrument = nullptr;
    m_WatchedResource = watchedResource;
    if (resourceManager == nullptr)
    {
        l_SendError(sControllerError(CKVBManagerCatalog::kSoftwareError, "Given resource manager pointer is null", VQL_LOCATION));
        return;
    }
    m_ResourceManager = resourceManager;
    l_SetState(CKVBManagerCatalog::kScanResources);
    l_StartWork();
}

void CKVBController::ScanPA(Instrument::CRQ7310Instrument* instrument, bool newInstrument, bool confirm)
{
    l_Trace("VQL::CKVBController::ScanPA", VQL_LOCATION);
    Stop();
    if (instrument == nullptr)
    {
        l_SendError(sControllerError(CKVBManagerCatalog::kSoftwareError, "Given instrument pointer is null", VQL_LOCATION));
        return;
    }
    // A scan for resources and ForgetInstrument both clear m_Instrument, so the first ScanPA after
    // either resets everything even when newInstrument is false.
    if (newInstrument || m_Instrument == nullptr)
    {
        // Everything learnt from another main unit is void; nothing is published here, the
        // first tick reads this unit's channels and probe array.
        m_ChannelList.clear();
        m_PAInformation = CInstrumentCatalog::sProbeArrayInformation();
        m_PAChannel = Instrument::sChannelInformation();
        // l_ConfigureForOperation skips the set-up when a request equals this state; settings made
        // on the former unit must not count as made on this one.
        m_LastAppliedState = l_IdleState();
    }
    // Overwrites the flag instead of adding to it, so a call with confirm false also drops a
    // confirmation requested earlier and not yet given.
    m_ConfirmPending.store(confirm);
    m_Instrument = instrument;
    l_SetState(CKVBManagerCatalog::kScanPA);
    l_StartWork();
}

// Keeps the channel and probe-array data of the preceding scan, which the run depends on: with an
// empty probe-array address it ends with "No available PA".
void CKVBController::SetInstrumentState(Instrument::CRQ7310Instrument* instrument, const sInstrumentState& state)
{
    l_Trace("VQL::CKVBController::SetInstrumentState", VQL_LOCATION);
    Stop();
    if (instrument == nullptr)
    {
        l_SendError(sControllerError(CKVBManagerCatalog::kSoftwareError, "Given instrument pointer is null", VQL_LOCATION));
        return;
    }
    m_Instrument = instrument;
    m_RequestedState = state;
    switch (state.OperatingMode)
    {
    // Stop has already ended and aborted any earlier run, so only the state is left to publish and
    // the thread stays down.
    case CInstrumentCatalog::kOperatingIdle:
        l_SetState(CKVBManagerCatalog::kIdle);
        break;
    case CInstrumentCatalog::kOperatingSearch:
        l_SetState(CKVBManagerCatalog::kSearch);
        l_StartWork();
        break;
    case CInstrumentCatalog::kOperatingMeasure:
        l_SetState(CKVBManagerCatalog::kMeasure);
        l_StartWork();
        break;
    default:
        break;
    }
}

void CKVBController::RequestConfirmation()
{
    m_ConfirmPending.store(true);
}

void CKVBController::ForgetInstrument()
{
    l_Trace("VQL::CKVBController::ForgetInstrument", VQL_LOCATION);
    // Once this has returned, the joined thread no longer uses the driver object, and its owner
    // can delete it.
    Stop();
    m_Instrument = nullptr;
    m_ChannelList.clear();
    m_PAInformation = CInstrumentCatalog::sProbeArrayInformation();
    m_PAChannel = Instrument::sChannelInformation();
    m_LastAppliedState = l_IdleState();
}

CKVBController::eControllerState CKVBController::GetState() const
{
    return static_cast<eControllerState>(m_State.load());
}

// ---- mailbox ------------------------------------------------------------------------------------

void CKVBController::HandleMessage(std::int32_t kind, sKVBControllerMailBoxMsg* message)
{
    if (kind == kQuit)
    {
        // Whenever the thread ends, a held main unit is left aborted.
        try
        {
            // An exception from the abort becomes a published error, so that the flag is still
            // reset and kIdle still published below.
            if (!m_UnitSilent)
                l_AbortInstrument();
        }
        catch (...)
        {
            l_SendError(sControllerError(CKVBManagerCatalog::kSoftwareError, "Unhandled exception type", VQL_LOCATION));
        }
        m_UnitSilent = false;
        l_SetState(CKVBManagerCatalog::kIdle);
        return;
    }
    if (kind == kMessage && message != nullptr && message->Code == 0)
        l_ProcessState();
}

void CKVBController::ReportHandlerFailure(const std::string& what)
{
    l_SendLogMessage(CInstrumentCatalog::kLogCritical, "Controller handler failed: " + what, VQL_LOCATION);
}

void CKVBController::l_PostTimerTick()
{
    // Does no work itself; handing the tick to the mailbox thread keeps the driver object to one
    // user at a time.
    Post(sKVBControllerMailBoxMsg{0});
}

void CKVBController::l_SetState(eControllerState state)
{
    // Stored before it is published, so whoever reacts to the catalog value and calls GetState
    // does not read the former state.
    m_State.exchange(state);
    m_ControllerStateControl.Set(state);
}

void CKVBController::l_StartWork()
{
    // The caller must have set the state already: a tick that finds kIdle is reported as an error
    // by l_ProcessState and stops the controller. The thread starts before the timer is armed, so
    // the tick has a receiver.
    Start();
    m_Timer.Stop();
    m_Timer.StartOneShot(0);
}

// The pause between two scans counts from the end of one tick's work.
void CKVBController::l_RearmTimer(std::int64_t periodMs)
{
    m_Timer.Stop();
    // With a period of 200 ms, a scan that takes 50 ms is followed by the next about 250 ms after
    // its own start. The check also covers a scan that called Stop itself, as l_ScanResources does
    // when the watched unit answers.
    if (!IsStopRequested())
        m_Timer.StartOneShot(periodMs);
}

void CKVBController::l_ProcessState()
{
    try
    {
        switch (GetState())
        {
        case CKVBManagerCatalog::kScanResources:
            l_ScanResources();
            l_RearmTimer(m_ResourceScanPeriodMs);
            return;
        case CKVBManagerCatalog::kScanPA:
            l_ScanPA();
            l_RearmTimer(m_PAScanPeriodMs);
            return;
        case CKVBManagerCatalog::kSearch:
        case CKVBManagerCatalog::kMeasure:
            // One tick covers the whole run, however long, so the timer is not armed again; a stop
            // request from another thread is what ends a continuous run early.
            l_OperateWithInstrument();
            // On its own thread Stop does not join: the quit message ends the thread after this
            // tick, and its handling publishes kIdle.
            Stop();
            return;
        default:
            break;
        }
    }
    catch (...)
    {
    }
    // Reached by a state without work and by an exception from the work; in both cases the timer
    // stays unarmed, so the error is not repeated at every period.
    l_SendError(sControllerError(CKVBManagerCatalog::kSoftwareError, "Unhandled exception type", VQL_LOCATION));
    Stop();
}

// ---- resource scan and abort --------------------------------------------------------------------

void CKVBController::l_ScanResources()
{
    l_Trace("VQL::CKVBController::l_ScanResources", VQL_LOCATION);
    if (m_ResourceManager == nullptr)
    {
        l_SendError(sControllerError(CKVBManagerCatalog::kSoftwareError, "Given resource manager pointer is null", VQL_LOCATION));
        return;
    }

    Instrument::CParsedResourceList scan;
    // In VISA's pattern syntax this expression matches every resource name.
    if (!m_ResourceManager->FindResources(scan, "?*"))
    {
        const std::string description = Instrument::CVISAResourceManager::StatusDescription(
            m_ResourceManager->GetSession(), m_ResourceManager->GetLastStatus());
        const std::string message = "Could not look for resources : " + description;
        if (message == m_PublishedSearchError)
            return;
        // Read before the text is overwritten. Failures A, A, B publish the errors A and B, but
        // the empty list only with the first A.
        const bool failureStarts = m_PublishedSearchError.empty();
        m_PublishedSearchError = message;
        l_SendError(sControllerError(CKVBManagerCatalog::kInstrumentError, message, VQL_LOCATION));
        // Forgetting the list makes the first successful scan publish again, even unchanged. The
        // empty list is published once per failure, not again when only its text changes.
        m_RememberedResources.clear();
        if (failureStarts)
            m_ResourceListControl.Set(m_RememberedResources);
        return;
    }
    m_PublishedSearchError.clear();

    // Names are compared position by position, so the same resources in another order count as a
    // change. After a failure the remembered list is empty, and a successful scan that finds
    // nothing publishes nothing, since the empty list is already out.
    bool unchanged = scan.size() == m_RememberedResources.size();
    for (std::size_t i = 0; unchanged && i < scan.size(); ++i)
        unchanged = scan[i].Name == m_RememberedResources[i].Name;
    if (!unchanged)
    {
        // The scan is moved from here, so the code below must use the remembered list.
        m_RememberedResources = std::move(scan);
        m_ResourceListControl.Set(m_RememberedResources);
    }

    if (m_WatchedResource.empty())
        return;
    const bool listed = std::any_of(m_RememberedResources.begin(), m_RememberedResources.end(),
                                    [&](const Instrument::sParsedResource& r) { return r.Name == m_WatchedResource; });
    // A unit that is not listed is never contacted; one that is listed but silent is asked again
    // at the next scan.
    if (!listed || !l_ResourceAnswers(m_WatchedResource))
        return;
    l_SendLogMessage(CInstrumentCatalog::kLogInfo, "Instrument answers again: " + m_WatchedResource, VQL_LOCATION);
    m_WatchedResource.clear();
    // The quit message ends the thread after this tick; kIdle tells the manager.
    Stop();
}

bool CKVBController::l_ResourceAnswers(const std::string& resource)
{
    l_Trace("VQL::CKVBController::l_ResourceAnswers", VQL_LOCATION);
    Instrument::CRQ7310Instrument probe(*m_ResourceManager, resource);
    std::string identification;
    // The text of the identification is not looked at, any successful reply counts. With 1000 ms
    // for each step a silent unit can hold up the scan, and a Stop from another thread waits for
    // it.
    const bool answers = probe.Connect(m_ProbeTimeoutMs) && probe.GetIdentification(identification);
    // Closed here, so that the probe's destructor sends nothing.
    probe.Close();
    return answers;
}

void CKVBController::l_AbortInstrument()
{
    l_Trace("VQL::CKVBController::l_AbortInstrument", VQL_LOCATION);
    // Null during a resource scan, so ending one sends nothing to a unit.
    if (m_Instrument == nullptr)
        return;
    // A second attempt is made only when the first fails, and the error is published only when
    // both have.
    if (m_Instrument->Abort(true) || m_Instrument->Abort(true))
        return;
    l_SendError(sControllerError(CKVBManagerCatalog::kInstrumentError, "Could not abort instrument", VQL_LOCATION));
}

// The probe-array tick and the configuration scripts are in CKVBControllerProbeArray.cpp, the
// search and measurement run in CKVBControllerOperate.cpp.

// ---- errors and log records ---------------------------------------------------------------------

void CKVBController::l_SendError(const sControllerError& error)
{
    m_ControllerErrorControl.Set(error);
}

void CKVBController::l_SendLogMessage(std::int32_t level, const std::string& message, const std::string& location)
{
    CInstrumentCatalog::sLogMessage record;
    record.Level = level;
    record.Context = kContext;
    record.Message = message;
    record.Location = location;
    m_LogMessageControl.Set(record);
}

void CKVBController::l_Trace(const char* operation, const char* location)
{
    // The caller's location is passed on, so the record points to the traced operation and not to
    // this helper.
    l_SendLogMessage(CInstrumentCatalog::kLogDebug, operation, location);
}

CKVBController::sInstrumentState CKVBController::l_IdleState()
{
    return sInstrumentState();
}

} // namespace VQL
