#pragma once

#include "CAsyncDynamicNotifier.h"
#include "CAsyncNotification.h"
#include "CAsyncSnaphsotNotifier.h"
#include "CControl.h"
#include "CInstrumentCatalog.h"
#include "CKVBController.h"
#include "CKVBManagerCatalog.h"
#include "CObserver.h"
#include "CRQ7310Instrument.h"
#include "CRemoteBoxController.h"
#include "CThreadedMailBox.h"
#include "CVISAResourceManager.h"
#include "ParsedResource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VQL {

// The manager's mailbox message: a dynamic notification (a user-interface command) or a snapshot
// notification (an event of a controller, or the normalization request), owned by the message.
// RequestEpoch is the manager's count of controller requests when the notification was made: it
// tells an event that a controller produced before the manager handed it a newer request.
struct sKVBManagerMailBoxMsg
{
    InstrumentCatalogInterface::CAsyncNotification* DynamicNotification = nullptr;
    InstrumentCatalogInterface::CAsyncNotification* SnapshotNotification = nullptr;
    std::uint64_t RequestEpoch = 0;
};

// One offered instrument: the label shown to the user and the resource as the search parsed it.
struct sResourceEntry
{
    std::string DisplayName;
    Instrument::sParsedResource ParsedResource;
};

// Resource string to entry, unique keys, in the order in which VISA reported the resources (which
// is the order of the published instrument list).
using tResourceMap = std::vector<std::pair<std::string, sResourceEntry>>;

// The single entry point of the instrument side: a mailbox thread between the user interface's
// instrument catalog and everything that talks to instruments (the manager catalog, the VISA
// resource manager, the driver object of the connected main unit, the controller and the
// remote-box controller). It turns the user interface's four commands into controller calls and
// the controllers' events into the records the user interface reads.
//
// The GUI thread calls the constructor, SyncControls, SyncObservers, Subscribe, Operate (in this
// order) and Stop; everything else runs on the manager's thread. The driver object is used by the
// manager thread only while the controller's thread is stopped.
class CKVBManager : public ThreadedMailbox::CThreadedMailBox<sKVBManagerMailBoxMsg>
{
public:
    using sInstrumentConnection = CInstrumentCatalog::sInstrumentConnection;
    using sKVB5130SerialPortSettings = CInstrumentCatalog::sKVB5130SerialPortSettings;
    using sInstrumentState = CInstrumentCatalog::sInstrumentState;
    using sNormalization = CInstrumentCatalog::sNormalization;

    // The catalog belongs to the caller and must outlive the manager. The two texts are the
    // default configuration-script path and the folder of the probe-array scripts.
    CKVBManager(CInstrumentCatalog& catalog, const std::string& defaultScriptPath, const std::string& customScriptFolder);
    // Stop, then the members in reverse order.
    virtual ~CKVBManager();

    CKVBManager(const CKVBManager&) = delete;
    CKVBManager& operator=(const CKVBManager&) = delete;

    // Publishes the initial instrument information, probe array, angle and status. GUI thread,
    // before Subscribe.
    void SyncControls();
    // Takes the serial-port settings; the serial port offered in the instrument list stays the
    // one read here. GUI thread, before Subscribe.
    void SyncObservers();
    // Subscribes to the user interface's commands and to the controllers' events. GUI thread,
    // once.
    void Subscribe();
    // Opens the VISA resource manager, starts the controllers and the manager's thread, and starts
    // the resource scan. True when the resource manager is open. GUI thread, once.
    bool Operate();
    // Stops the manager's thread and both controllers and deletes the driver object (which aborts
    // the main unit, releases its front panel and closes the session). A second call does
    // nothing. GUI thread.
    void Stop();

protected:
    void HandleMessage(std::int32_t kind, sKVBManagerMailBoxMsg* message) override;
    void DiscardMessage(sKVBManagerMailBoxMsg& message) override;
    void ReportHandlerFailure(const std::string& what) override;

private:
    friend class CKVBManagerTestAccess;

    using sControllerError = CKVBManagerCatalog::sControllerError;
    using sControllerPAInfo = CKVBManagerCatalog::sControllerPAInfo;
    using eControllerState = CKVBManagerCatalog::eControllerState;

    // ---- hand-offs of the notifiers: writer's thread, only post ----
    void l_PostDynamicNotification(InstrumentCatalogInterface::CAsyncNotification* notification);
    void l_PostSnapshotNotification(InstrumentCatalogInterface::CAsyncNotification* notification);

    // ---- dispatch ----
    void l_DispatchDynamic(InstrumentCatalogInterface::CAsyncNotification& notification);
    void l_DispatchSnapshot(InstrumentCatalogInterface::CAsyncNotification& notification, bool stale, std::uint64_t epoch);

    // ---- user-interface commands ----
    void l_NewInstrumentCurrent(const sInstrumentConnection& connection);
    void l_NewKVB5130SerialSettings(const sKVB5130SerialPortSettings& settings);
    void l_NewInstrumentState(const sInstrumentState& state);
    void l_NewNormalizationRequest(const sNormalization& request);

    // ---- controller events (stale: made before the manager's latest controller request) ----
    void SlotControllerState(eControllerState state, bool stale);
    void SlotInstrumentList(const Instrument::CParsedResourceList& resources);
    void SlotPAInfo(const sControllerPAInfo& info);
    // A stale progress or result leaves the progress of the request that replaced its run alone.
    void SlotSearchProgress(std::uint8_t progress, bool stale);
    void SlotSearchResult(const CInstrumentCatalog::sSearchResult& result, bool stale);
    void SlotMeasResult(const CInstrumentCatalog::sMeasurementResults& results, bool stale);
    // sameConnection: the error stems from the unit connected now.
    void SlotControllerError(const sControllerError& error, bool stale, bool sameConnection);
    void SlotRBStart();

    // ---- resources and connecting ----
    static tResourceMap l_ParseResourceList(const Instrument::CParsedResourceList& resources,
                                            const sKVB5130SerialPortSettings& serialSettings);
    void l_ConnectInstrument(const sInstrumentConnection& connection);
    // The connected unit no longer answers: it is published as disconnected, its driver object
    // deleted, and the resource scan watches its resource until it answers again.
    void l_ConnectionLost();
    void l_PublishDisconnected();
    void l_PublishNoProbeArray();

    // ---- controller requests ----
    // Each stops the controller (its thread joined, so every event of the ended work is already
    // queued here) and counts a new request before handing it over.
    void l_StopController();
    void l_ControllerScanInstruments();
    // The probe-array scan with the driver object; the resource scan when there is none.
    // confirm: the controller tells when the first probe-array tick has got through.
    void l_ControllerScanPA(bool confirm = false);
    void l_ControllerSetInstrumentState(const sInstrumentState& state);
    // Deletes the driver object after the controller has forgotten it.
    void l_DeleteInstrument();

    // ---- status, errors, log records ----
    void l_UpdateInstrumentStatus();
    // A run failed on an exchange with the unit (m_UnitUnconfirmed is set): a cached search or
    // measurement is over, and the status says neither operating nor ready.
    void l_RunIsOver();
    void l_PublishStatus(bool operating);
    void l_SendLogMessage(const CInstrumentCatalog::sLogMessage& message);
    void l_SendError(std::int32_t code, const std::string& message, const std::string& location);
    void l_Trace(const char* operation, const char* location);
    void l_TraceText(const std::string& text, const char* location);

    // 1. bindings on the instrument catalog
    InstrumentCatalogInterface::CControl<CInstrumentCatalog::tInstrumentList> m_InstrumentList;
    InstrumentCatalogInterface::CObserver<sInstrumentConnection> m_InstrumentCurrent;
    InstrumentCatalogInterface::CObserver<sKVB5130SerialPortSettings> m_KVB5130SerialSettings;
    InstrumentCatalogInterface::CControl<CInstrumentCatalog::sInstrumentInformation> m_InstrumentInformation;
    InstrumentCatalogInterface::CControl<CInstrumentCatalog::sInstrumentConfiguration> m_InstrumentConfiguration;
    InstrumentCatalogInterface::CControl<CInstrumentCatalog::sProbeArrayInformation> m_PAInformation;
    InstrumentCatalogInterface::CControl<CInstrumentCatalog::sProbeArrayAngle> m_PAAngle;
    InstrumentCatalogInterface::CObserver<sInstrumentState> m_InstrumentState;
    InstrumentCatalogInterface::CControl<CInstrumentCatalog::sInstrumentStatus> m_InstrumentStatus;
    InstrumentCatalogInterface::CControl<CInstrumentCatalog::eRemoteBoxTrigger> m_RemoteBoxTrigger;
    InstrumentCatalogInterface::CControl<CInstrumentCatalog::sSearchResult> m_SearchResult;
    InstrumentCatalogInterface::CControl<CInstrumentCatalog::sMeasurementResults> m_MeasurementResults;
    InstrumentCatalogInterface::CObserver<sNormalization> m_NormalizationRequest;
    InstrumentCatalogInterface::CControl<sNormalization> m_NormalizationResult;
    InstrumentCatalogInterface::CControl<CInstrumentCatalog::sError> m_Error;
    InstrumentCatalogInterface::CControl<CInstrumentCatalog::sLogMessage> m_LogMessage;
    // Read back to derive the status.
    InstrumentCatalogInterface::CObserver<CInstrumentCatalog::sProbeArrayInformation> m_PAInformationObserver;

    // 2. the manager catalog
    CKVBManagerCatalog m_ManagerCatalog;

    // 3. bindings on the manager catalog
    InstrumentCatalogInterface::CObserver<eControllerState> m_ControllerState;
    InstrumentCatalogInterface::CObserver<Instrument::CParsedResourceList> m_ResourceList;
    InstrumentCatalogInterface::CObserver<sControllerPAInfo> m_PAInfo;
    InstrumentCatalogInterface::CObserver<std::uint8_t> m_SearchProgress;
    InstrumentCatalogInterface::CObserver<CInstrumentCatalog::sSearchResult> m_ControllerSearchResult;
    InstrumentCatalogInterface::CObserver<CInstrumentCatalog::sMeasurementResults> m_ControllerMeasurementResults;
    InstrumentCatalogInterface::CObserver<sControllerError> m_ControllerError;
    InstrumentCatalogInterface::CObserver<CInstrumentCatalog::sLogMessage> m_ControllerLogMessage;
    InstrumentCatalogInterface::CObserver<bool> m_RBStart;
    InstrumentCatalogInterface::CControl<bool> m_InstrumentOperating;

    // Cleared by the destructor once the manager's thread is gone: what the members still write
    // while they are destroyed is freed at once instead of being queued for nobody.
    // Declared before the members that write while they are destroyed.
    std::atomic<bool> m_AcceptingNotifications{true};

    // 4., 5. notifiers
    InstrumentCatalogInterface::CAsyncDynamicNotifier m_DynamicNotifier;
    InstrumentCatalogInterface::CAsyncSnaphsotNotifier m_SnapshotNotifier;

    // 6. the VISA resource manager, lent to both controllers
    Instrument::CVISAResourceManager m_ResourceManager;

    // 7. the offered resources of the last resource list
    tResourceMap m_ResourceMap;

    // 8. the driver object of the current connection; m_InstrumentIsNew until the controller has
    // been handed it once
    std::unique_ptr<Instrument::CRQ7310Instrument> m_Instrument;
    bool m_InstrumentIsNew = false;

    // 9., 10. the controllers
    CKVBController m_Controller;
    CRemoteBoxController m_RemoteBoxController;

    // 11. caches
    eControllerState m_CachedControllerState = CKVBManagerCatalog::kIdle;
    std::vector<std::uint8_t> m_PAChannelAddress;
    CInstrumentCatalog::tInstrumentList m_CachedInstrumentList;
    CInstrumentCatalog::sInstrumentStatus m_CachedStatus;
    sKVB5130SerialPortSettings m_SerialSettings;

    // Count of controller requests (written by the thread that makes the request, read by every
    // writer of a manager-catalog variable inside the snapshot notifier).
    std::atomic<std::uint64_t> m_RequestEpoch{0};
    // The request count when the current connection (or disconnection) was made: probe-array
    // information produced before it belongs to another main unit. Manager thread.
    std::uint64_t m_ConnectionEpoch = 0;

    // The connection made last (as the user interface asked for it). Manager thread.
    sInstrumentConnection m_Connection;
    // Set while a lost connection waits for its unit to answer again; the resource scan watches
    // its resource and the manager connects it again when the unit answers. Manager thread.
    bool m_ConnectionLost = false;
    // Set when a run failed on an exchange with the main unit, until the probe-array scan has
    // got through again (the controller then publishes kScanPA once more): the status is not
    // ready meanwhile. Manager thread.
    bool m_UnitUnconfirmed = false;
};

} // namespace VQL
