#pragma once

#include "CControl.h"
#include "CInstrumentCatalog.h"
#include "CKVBManagerCatalog.h"
#include "CRQ7310Instrument.h"
#include "CThreadedMailBox.h"
#include "CTimer.h"
#include "CVISAResourceManager.h"
#include "ParsedResource.h"
#include "RQ7310Types.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace VQL {

// The controller's mailbox message: code 0 is the timer tick, the only code posted.
struct sKVBControllerMailBoxMsg
{
    std::int32_t Code = 0;
};

// Does the instrument side's slow work on a thread of its own so that the instrument manager
// stays responsive: scans the VISA resources, watches the connected main unit for a probe array,
// runs searches and measurements. A one-shot timer drives it; every tick runs the work of the
// current state once. Everything it finds is published through the manager catalog. The manager
// owns it, calls its public operations from one thread at a time and lends it the resource
// manager and the driver object, which the controller never creates or deletes.
//
// Every public operation first stops the controller's thread and joins it, so the members are
// only changed while that thread is not running and the driver object has one user at a time.
class CKVBController : public ThreadedMailbox::CThreadedMailBox<sKVBControllerMailBoxMsg>
{
public:
    using eControllerState = CKVBManagerCatalog::eControllerState;
    using sControllerError = CKVBManagerCatalog::sControllerError;
    using sInstrumentState = CInstrumentCatalog::sInstrumentState;

    // The error published when a probe-array scan fails and the main unit does not even answer
    // its identification any more: the connection is lost.
    static constexpr const char* kNotResponding = "Instrument is not responding";

    // The two texts locate the configuration scripts: the default script file, and the folder of
    // the scripts named after a probe array's model and serial number.
    CKVBController(CKVBManagerCatalog& catalog, std::string defaultScriptPath, std::string customScriptFolder);
    // Stops the thread (aborting a held main unit) before the members go.
    virtual ~CKVBController();

    CKVBController(const CKVBController&) = delete;
    CKVBController& operator=(const CKVBController&) = delete;

    // Stops the timer, raises the stop request, queues the quit message and, unless called from
    // the controller's own thread, joins the thread. The quit handling aborts the main unit and
    // publishes kIdle. Any thread but the timer's.
    void Stop();

    // Looks for instruments every 200 ms with the given resource manager; forgets the driver
    // object. A null resource manager is reported as an error and leaves the controller stopped.
    // A watched resource (that of a connection which was lost) is asked at every scan that lists
    // it whether its unit answers again; once it does, the controller stops itself, so the
    // manager sees kIdle after kScanResources and can connect again. The resource list alone
    // cannot tell: a short drop-out, or a network unit that stays listed, never changes it.
    void ScanInstruments(Instrument::CVISAResourceManager* resourceManager, const std::string& watchedResource = std::string());
    // Watches the given driver object's main unit for a probe array every 200 ms. newInstrument
    // marks a driver object made for a new connection (an address can be reused by a new object,
    // so the controller is told rather than comparing pointers): its channel list and probe-array
    // information are then forgotten without publishing, so the probe array is read at the
    // first tick. A driver object also counts as new when none is remembered. A null driver
    // object is reported as an error and leaves the controller stopped. confirm (after a run that
    // failed): the first tick that gets through publishes kScanPA once more, which tells the
    // manager that the unit answers again.
    void ScanPA(Instrument::CRQ7310Instrument* instrument, bool newInstrument, bool confirm = false);
    // Runs the requested search or measurement with the given driver object; Idle publishes kIdle
    // and starts nothing. A null driver object is reported as an error and leaves the controller
    // stopped.
    void SetInstrumentState(Instrument::CRQ7310Instrument* instrument, const sInstrumentState& state);
    // Asks a running probe-array scan to confirm, as ScanPA with confirm does, without stopping
    // it. Any thread.
    void RequestConfirmation();
    // Stops the controller and forgets the driver object, so that nothing can reach it after its
    // owner has deleted it. The next driver object handed over counts as a new one.
    void ForgetInstrument();

    // The state last set (kIdle while the thread is not running). Any thread.
    eControllerState GetState() const;

protected:
    void HandleMessage(std::int32_t kind, sKVBControllerMailBoxMsg* message) override;
    void ReportHandlerFailure(const std::string& what) override;

private:
    // ---- state, tick and timer ----
    void l_PostTimerTick();
    void l_SetState(eControllerState state);
    void l_StartWork();
    void l_ProcessState();
    void l_RearmTimer(std::int64_t periodMs);

    // ---- resource scan and abort ----
    void l_ScanResources();
    // Opens a session of its own on the resource and asks for the identification, each step
    // bounded by the probe time-out; the session is closed again before returning.
    bool l_ResourceAnswers(const std::string& resource);
    void l_AbortInstrument();

    // ---- probe-array detection and configuration scripts ----
    void l_ScanPA();
    bool l_ExecuteConfigurationScript(std::uint16_t modelCode, std::uint32_t serialNumber, sControllerError& error);

    // ---- search and measurement ----
    void l_OperateWithInstrument();
    bool l_ConfigureForOperation(sControllerError& error);
    static void l_ComputeStatistics(const std::vector<double>& values, double& mean, double& relativeDeviation);

    // ---- errors and log records ----
    void l_SendError(const sControllerError& error);
    void l_SendLogMessage(std::int32_t level, const std::string& message, const std::string& location);
    void l_Trace(const char* operation, const char* location);

    static sInstrumentState l_IdleState();

    // 1. controls on the manager catalog
    InstrumentCatalogInterface::CControl<CKVBManagerCatalog::eControllerState> m_ControllerStateControl;
    InstrumentCatalogInterface::CControl<Instrument::CParsedResourceList> m_ResourceListControl;
    InstrumentCatalogInterface::CControl<CKVBManagerCatalog::sControllerPAInfo> m_PAInfoControl;
    InstrumentCatalogInterface::CControl<std::uint8_t> m_SearchProgressControl;
    InstrumentCatalogInterface::CControl<CInstrumentCatalog::sSearchResult> m_SearchResultControl;
    InstrumentCatalogInterface::CControl<CInstrumentCatalog::sMeasurementResults> m_MeasurementResultsControl;
    InstrumentCatalogInterface::CControl<sControllerError> m_ControllerErrorControl;
    InstrumentCatalogInterface::CControl<CInstrumentCatalog::sLogMessage> m_LogMessageControl;
    InstrumentCatalogInterface::CControl<bool> m_RBStartControl;

    // 2. one-shot timer posting the tick
    ThreadedMailbox::CTimer m_Timer;

    // 3. the state, written by atomic exchange
    std::atomic<std::int32_t> m_State{CKVBManagerCatalog::kIdle};

    // 4., 5. lent by the manager, not owned
    Instrument::CVISAResourceManager* m_ResourceManager = nullptr;
    Instrument::CRQ7310Instrument* m_Instrument = nullptr;

    // 6. channel list read at the last probe-array scan that found a change
    std::vector<Instrument::sChannelInformation> m_ChannelList;
    // 7. what the manager asked for last
    sInstrumentState m_RequestedState;
    // 8. the channel holding the probe array; empty address when there is none
    Instrument::sChannelInformation m_PAChannel;
    // 9. the probe array as last read
    CInstrumentCatalog::sProbeArrayInformation m_PAInformation;
    // 10. numbers of results a search and a whole-array measurement deliver
    std::uint8_t m_SearchProbeCount = 0;
    std::uint8_t m_MeasurementProbeCount = 0;
    // 11. number of probe results the current configuration delivers
    std::uint8_t m_ConfiguredProbeCount = 0;
    // 12. the request the main unit was last configured for
    sInstrumentState m_LastAppliedState;
    // 13. configuration-script locations
    std::string m_DefaultScriptPath;
    std::string m_CustomScriptFolder;
    // 14. timing (ms)
    std::int64_t m_ResourceScanPeriodMs = 200;
    std::int64_t m_PAScanPeriodMs = 200;
    std::int64_t m_SearchPollingPauseMs = 100;
    std::int64_t m_MeasurementPollingPauseMs = 50;
    std::uint32_t m_ProbeTimeoutMs = 1000;
    // 15. the unit every result is required in
    Instrument::eUnits m_WorkingUnit = Instrument::kMAHZ;

    // The resources of the last scan that found a change; kept across stops and restarts, so a
    // restarted resource scan publishes nothing while the resources are unchanged.
    Instrument::CParsedResourceList m_RememberedResources;
    // The resource-search failure last published; empty once a search has succeeded. A failure
    // that lasts is published once (again only when its text changes), not at every scan.
    std::string m_PublishedSearchError;
    // Set when the probe-array scan found that the unit does not answer, until the thread ends:
    // its abort is then not sent (it could only wait for its time-outs). Controller thread.
    bool m_UnitSilent = false;
    // Set by ScanPA with confirm (or RequestConfirmation) until a probe-array tick gets through.
    std::atomic<bool> m_ConfirmPending{false};
    // The resource whose unit the resource scan asks whether it answers again; empty for none.
    std::string m_WatchedResource;
};

} // namespace VQL
