#include "CKVBManager.h"

#include "CAsyncSnapshotNotification.h"
#include "CException.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <system_error>

namespace VQL {

namespace {

constexpr const char* kContext = "KVBManager";
constexpr std::uint32_t kConnectTimeoutMs = 5000;

using InstrumentCatalogInterface::CAsyncNotification;
using InstrumentCatalogInterface::CAsyncSnapshotNotification;

// The maximal runs of characters other than the separator; empty fields give nothing.
std::vector<std::string> SplitNonEmpty(const std::string& text, char separator)
{
    std::vector<std::string> tokens;
    std::size_t position = 0;
    while (position < text.size())
    {
        // Without a further separator find gives npos, which min turns into the end of the text.
        // Left as npos, the position below would wrap round to 0 and the loop would start again
        // for ever.
        const std::size_t end = std::min(text.find(separator, position), text.size());
        // In "A::B" the search from position 2 finds the second colon at 2, so end equals position
        // and the empty field is dropped; the next search starts at 3 and gives "B".
        if (end > position)
            tokens.push_back(text.substr(position, end - position));
        position = end + 1;
    }
    return tokens;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    // A backward search limited to position 0 can match nowhere but at the start, so the rest of
    // the text is not searched.
    return text.rfind(prefix, 0) == 0;
}

// The configured port "COM<digits>" as a whole, reduced to its low 8 bits; false for any other
// text (a trailing blank, lower-case letters, no digits).
bool ConfiguredPortNumber(const std::string& port, std::uint8_t& number)
{
    if (!StartsWith(port, "COM") || port.size() == 3)
        return false;
    // Keeping the value below 256 at each digit also rules out overflow, however long the number:
    // the largest intermediate is 255 * 10 + 9 = 2559. "COM300" goes 3, 30, 300 and ends as 44.
    unsigned value = 0;
    for (std::size_t i = 3; i < port.size(); ++i)
    {
        if (port[i] < '0' || port[i] > '9')
            return false;
        // Only the low 8 bits count, so the reduction may be applied digit by digit.
        value = (value * 10U + static_cast<unsigned>(port[i] - '0')) & 0xFFU;
    }
    // Written on success alone; after a false return the caller still has its own initial value.
    number = static_cast<std::uint8_t>(value);
    return true;
}

// A Linux system port name as the serial-port list gives it ("ttyS0", "ttyUSB0", "ttyACM0"):
// letters, digits, '_' and '-' only, so that it names a device in /dev and nothing else. Its
// resource is "ASRL/dev/<name>::INSTR", the form Linux VISA libraries accept.
bool IsSystemPortName(const std::string& port)
{
    // all_of is true for an empty range, so an empty name would otherwise pass.
    if (port.empty())
        return false;
    return std::all_of(port.begin(), port.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// The interface number following "ASRL" in token 0; false unless it is a decimal number that
// fits an unsigned 32-bit value.
bool SerialInterfaceNumber(const std::string& token, std::uint32_t& number)
{
    // The token must begin with the four characters "ASRL"; they are skipped here without a check,
    // so the caller has to test the prefix first.
    const char* first = token.data() + 4;
    const char* last = token.data() + token.size();
    if (first >= last)
        return false;
    const auto result = std::from_chars(first, last, number, 10);
    // The whole rest must have been read: "ASRL3x" stops at the 'x' and is refused, although
    // number already holds 3 by then, so the result must be tested before number is used. A value
    // too large for 32 bits comes back as an error code.
    return result.ec == std::errc() && result.ptr == last;
}

// The type reported with the resource decides, not the prefix of its name. A resource of another
// type stays in the list as unknown and can still be connected, since l_ConnectInstrument takes an
// unknown interface for a disconnection only together with an empty resource.
std::int32_t ConnectionInterface(std::int32_t visaInterfaceType)
{
    switch (visaInterfaceType)
    {
    case VI_INTF_USB:
        return CInstrumentCatalog::kInterfaceUSB;
    case VI_INTF_TCPIP:
        return CInstrumentCatalog::kInterfaceEthernet;
    case VI_INTF_ASRL:
        return CInstrumentCatalog::kInterfaceSerial;
    default:
        return CInstrumentCatalog::kInterfaceUnknown;
    }
}

} // namespace

// C++ initialises members in the order in which the class declares them, whatever the order here,
// so m_ManagerCatalog and m_ResourceManager must be declared ahead of the members built from them.
// PAInformation is bound twice: m_PAInformation is used to write it, m_PAInformationObserver to
// read it back when the status is worked out. The body subscribes and starts nothing; Subscribe
// and Operate do that.
CKVBManager::CKVBManager(CInstrumentCatalog& catalog, const std::string& defaultScriptPath,
                         const std::string& customScriptFolder)
    : m_InstrumentList(catalog.InstrumentList),
      m_InstrumentCurrent(catalog.InstrumentCurrent),
      m_KVB5130SerialSettings(catalog.KVB5130SerialSettings),
      m_InstrumentInformation(catalog.InstrumentInformation),
      m_InstrumentConfiguration(catalog.InstrumentConfiguration),
      m_PAInformation(catalog.PAInformation),
      m_PAAngle(catalog.PAAngle),
      m_InstrumentState(catalog.InstrumentState),
      m_InstrumentStatus(catalog.InstrumentStatus),
      m_RemoteBoxTrigger(catalog.RemoteBoxTrigger),
      m_SearchResult(catalog.SearchResult),
      m_MeasurementResults(catalog.MeasurementResults),
      m_NormalizationRequest(catalog.NormalizationRequest),
      m_NormalizationResult(catalog.NormalizationResult),
      m_Error(catalog.Error),
      m_LogMessage(catalog.LogMessage),
      m_PAInformationObserver(catalog.PAInformation),
      m_ControllerState(m_ManagerCatalog.ControllerState),
      m_ResourceList(m_ManagerCatalog.ResourceList),
      m_PAInfo(m_ManagerCatalog.PAInfo),
      m_SearchProgress(m_ManagerCatalog.SearchProgress),
      m_ControllerSearchResult(m_ManagerCatalog.SearchResult),
      m_ControllerMeasurementResults(m_ManagerCatalog.MeasurementResults),
      m_ControllerError(m_ManagerCatalog.ControllerError),
      m_ControllerLogMessage(m_ManagerCatalog.LogMessage),
      m_RBStart(m_ManagerCatalog.RBStart),
      m_InstrumentOperating(m_ManagerCatalog.InstrumentOperating),
      m_DynamicNotifier([this](CAsyncNotification* notification) { l_PostDynamicNotification(notification); }),
      m_SnapshotNotifier([this](CAsyncNotification* notification) { l_PostSnapshotNotification(notification); }),
      m_Controller(m_ManagerCatalog, defaultScriptPath, customScriptFolder),
      m_RemoteBoxController(m_ResourceManager, m_ManagerCatalog)
{
    l_Trace("VQL::CKVBManager::CKVBManager", VQL_LOCATION);
}

CKVBManager::~CKVBManager()
{
    Stop();
    // With the flag cleared, the two post functions delete whatever a notifier still hands them
    // and no longer put it into the stopped mailbox.
    m_AcceptingNotifications.store(false);
}

// ---- start-up and stop ----------------------------------------------------------------------

void CKVBManager::SyncControls()
{
    l_Trace("VQL::CKVBManager::SyncControls", VQL_LOCATION);
    // Default-constructed values replace whatever the catalog held, so its readers begin with no
    // instrument and no probe array.
    m_InstrumentInformation.Set(CInstrumentCatalog::sInstrumentInformation());
    m_PAInformation.Set(CInstrumentCatalog::sProbeArrayInformation());
    m_PAAngle.Set(CInstrumentCatalog::sProbeArrayAngle());
    m_InstrumentStatus.Set(m_CachedStatus);
}

void CKVBManager::SyncObservers()
{
    l_Trace("VQL::CKVBManager::SyncObservers", VQL_LOCATION);
    // SlotInstrumentList filters serial resources with this copy, so it has to be taken before the
    // first resource list is handled.
    m_SerialSettings = m_KVB5130SerialSettings.Get();
}

void CKVBManager::Subscribe()
{
    l_Trace("VQL::CKVBManager::Subscribe", VQL_LOCATION);
    // These notifications only say that a variable has changed; the handler fetches the value when
    // its turn comes. After two quick writes it therefore runs twice, both times with the later
    // value.
    m_InstrumentCurrent.Subscribe(&m_DynamicNotifier);
    m_KVB5130SerialSettings.Subscribe(&m_DynamicNotifier);
    m_InstrumentState.Subscribe(&m_DynamicNotifier);
    // Each normalization request is carried out with the values it was written with, also when
    // the next one follows before the first is handled.
    m_NormalizationRequest.Subscribe(&m_SnapshotNotifier);

    // Controller events need their own values, because the sequence matters: if kSearch and kIdle
    // follow each other quickly, reading the latest value would show kIdle twice and the end of
    // the search would go unnoticed.
    m_ControllerState.Subscribe(&m_SnapshotNotifier);
    m_ResourceList.Subscribe(&m_SnapshotNotifier);
    m_PAInfo.Subscribe(&m_SnapshotNotifier);
    m_SearchProgress.Subscribe(&m_SnapshotNotifier);
    m_ControllerSearchResult.Subscribe(&m_SnapshotNotifier);
    m_ControllerMeasurementResults.Subscribe(&m_SnapshotNotifier);
    m_ControllerError.Subscribe(&m_SnapshotNotifier);
    m_ControllerLogMessage.Subscribe(&m_SnapshotNotifier);
    m_RBStart.Subscribe(&m_SnapshotNotifier);
}

bool CKVBManager::Operate()
{
    l_Trace("VQL::CKVBManager::Operate", VQL_LOCATION);
    // A resource manager that cannot be opened shows up as the first resource scan's error.
    m_ResourceManager.Initialize();
    m_Controller.Start();
    m_RemoteBoxController.Start();
    Start();
    // The first scan fills m_ResourceMap; until its result has been handled, each attempt to
    // connect fails for want of an entry.
    l_ControllerScanInstruments();
    // False means only that no VISA session was opened. The controllers and the mailbox are
    // running in either case, so Stop is needed after a false result too.
    return m_ResourceManager.GetSession() != VI_NULL;
}

void CKVBManager::Stop()
{
    // The mailbox goes first, so that no handler can issue a new controller request or use the
    // instrument while they are being taken down.
    ThreadedMailbox::CThreadedMailBox<sKVBManagerMailBoxMsg>::Stop();
    m_RemoteBoxController.Stop();
    m_Controller.Stop();
    // The controller has been stopped by now and no longer works with the pointer. A second call,
    // such as the destructor's after an explicit Stop, finds no instrument and skips this.
    if (m_Instrument)
        l_DeleteInstrument();
    // The controllers' last events arrived after the manager's thread had ended; stopping the
    // stopped mailbox frees them.
    ThreadedMailbox::CThreadedMailBox<sKVBManagerMailBoxMsg>::Stop();
}

// ---- mailbox and dispatch -------------------------------------------------------------------

void CKVBManager::l_PostDynamicNotification(CAsyncNotification* notification)
{
    // The notification belongs to this function from the call on: it is either deleted here or
    // passed on with the message, to be freed by HandleMessage or DiscardMessage.
    if (!m_AcceptingNotifications.load())
    {
        delete notification;
        return;
    }
    sKVBManagerMailBoxMsg message;
    message.DynamicNotification = notification;
    // Stamped for uniformity with the snapshot messages; l_DispatchDynamic is not given the count,
    // so a user command is carried out however old it is.
    message.RequestEpoch = m_RequestEpoch.load();
    Post(message);
}

void CKVBManager::l_PostSnapshotNotification(CAsyncNotification* notification)
{
    if (!m_AcceptingNotifications.load())
    {
        delete notification;
        return;
    }
    sKVBManagerMailBoxMsg message;
    message.SnapshotNotification = notification;
    // The count is read at the time of the write, not of the handling. An event posted at count 7
    // keeps the 7; if a new request has raised the count to 8 before its turn comes, HandleMessage
    // treats it as stale.
    message.RequestEpoch = m_RequestEpoch.load();
    Post(message);
}

void CKVBManager::HandleMessage(std::int32_t kind, sKVBManagerMailBoxMsg* message)
{
    if (kind != kMessage || message == nullptr)
        return;
    // Ownership moves to local pointers and the message is emptied, so the notifications are freed
    // on each way out, exceptions included, and a later DiscardMessage on the same message cannot
    // delete them again.
    std::unique_ptr<CAsyncNotification> dynamicNotification(message->DynamicNotification);
    std::unique_ptr<CAsyncNotification> snapshotNotification(message->SnapshotNotification);
    message->DynamicNotification = nullptr;
    message->SnapshotNotification = nullptr;
    // The controller's thread was joined before every request was counted, so whatever it wrote
    // with an older count stems from work that the manager has since replaced.
    const bool stale = message->RequestEpoch != m_RequestEpoch.load();
    // A failing handler is turned into a published error with code -1. A CException supplies the
    // place where it was thrown; the other kinds carry none, so the place of the catch is given
    // for them.
    try
    {
        if (dynamicNotification)
            l_DispatchDynamic(*dynamicNotification);
        if (snapshotNotification)
            l_DispatchSnapshot(*snapshotNotification, stale, message->RequestEpoch);
    }
    catch (const CException<CKVBManager>& e)
    {
        l_SendError(-1, e.Message(), e.Location());
    }
    catch (const std::exception& e)
    {
        l_SendError(-1, e.what(), VQL_LOCATION);
    }
    catch (...)
    {
        l_SendError(-1, "Unhandled exception type", VQL_LOCATION);
    }
}

void CKVBManager::DiscardMessage(sKVBManagerMailBoxMsg& message)
{
    // Frees what a message still owns when it is dropped without being handled. Deleting the null
    // pointer of the unused kind does nothing.
    delete message.DynamicNotification;
    delete message.SnapshotNotification;
    message.DynamicNotification = nullptr;
    message.SnapshotNotification = nullptr;
}

void CKVBManager::ReportHandlerFailure(const std::string& what)
{
    l_SendError(-1, what, VQL_LOCATION);
}

void CKVBManager::l_DispatchDynamic(CAsyncNotification& notification)
{
    if (notification.Notifier() != &m_DynamicNotifier)
        return;
    // The address of the observing member tells which variable was written. A newly subscribed
    // variable needs a branch here as well, or its notifications are dropped without a word.
    const auto* observer = notification.Observer();
    if (observer == &m_InstrumentCurrent)
        l_NewInstrumentCurrent(m_InstrumentCurrent.Get());
    else if (observer == &m_KVB5130SerialSettings)
        l_NewKVB5130SerialSettings(m_KVB5130SerialSettings.Get());
    else if (observer == &m_InstrumentState)
        l_NewInstrumentState(m_InstrumentState.Get());
}

void CKVBManager::l_DispatchSnapshot(CAsyncNotification& notification, bool stale, std::uint64_t epoch)
{
    if (notification.Notifier() != &m_SnapshotNotifier)
        return;
    const auto& snapshot = static_cast<const CAsyncSnapshotNotification&>(notification);
    const auto* observer = notification.Observer();
    if (observer == &m_ControllerState)
        SlotControllerState(snapshot.SnapshotAs<eControllerState>(), stale);
    else if (observer == &m_ResourceList)
        SlotInstrumentList(snapshot.SnapshotAs<Instrument::CParsedResourceList>());
    else if (observer == &m_PAInfo)
    {
        // A probe array found before the current connection (or disconnection) was made belongs
        // to another main unit.
        if (epoch >= m_ConnectionEpoch)
            SlotPAInfo(snapshot.SnapshotAs<sControllerPAInfo>());
    }
    else if (observer == &m_SearchProgress)
        SlotSearchProgress(snapshot.SnapshotAs<std::uint8_t>(), stale);
    else if (observer == &m_ControllerSearchResult)
        SlotSearchResult(snapshot.SnapshotAs<CInstrumentCatalog::sSearchResult>(), stale);
    else if (observer == &m_ControllerMeasurementResults)
        SlotMeasResult(snapshot.SnapshotAs<CInstrumentCatalog::sMeasurementResults>(), stale);
    else if (observer == &m_ControllerError)
        SlotControllerError(snapshot.SnapshotAs<sControllerError>(), stale, epoch >= m_ConnectionEpoch);
    else if (observer == &m_ControllerLogMessage)
        l_SendLogMessage(snapshot.SnapshotAs<CInstrumentCatalog::sLogMessage>());
    else if (observer == &m_RBStart)
        SlotRBStart();
    else if (observer == &m_NormalizationRequest)
        l_NewNormalizationRequest(snapshot.SnapshotAs<sNormalization>());
}

// ---- user-interface commands ----------------------------------------------------------------

void CKVBManager::l_NewInstrumentCurrent(const sInstrumentConnection& connection)
{
    l_Trace("VQL::CKVBManager::l_NewInstrumentCurrent", VQL_LOCATION);
    l_TraceText(CInstrumentCatalog::InstrumentConnectionToString(connection), VQL_LOCATION);
    l_ConnectInstrument(connection);
}

void CKVBManager::l_NewKVB5130SerialSettings(const sKVB5130SerialPortSettings& settings)
{
    l_Trace("VQL::CKVBManager::l_NewKVB5130SerialSettings", VQL_LOCATION);
    l_TraceText(CInstrumentCatalog::SerialPortSettingsToString(settings), VQL_LOCATION);
    // The settings are applied to nothing and do not change the offered serial port; a serial
    // connection is made again.
    const sInstrumentConnection current = m_InstrumentCurrent.Get();
    // Connections over USB or Ethernet, and the disconnected state, are left running untouched.
    if (current.Interface != CInstrumentCatalog::kInterfaceSerial)
        return;
    l_StopController();
    l_NewInstrumentCurrent(current);
}

void CKVBManager::l_NewInstrumentState(const sInstrumentState& state)
{
    l_Trace("VQL::CKVBManager::l_NewInstrumentState", VQL_LOCATION);
    l_TraceText(CInstrumentCatalog::InstrumentStateToString(state), VQL_LOCATION);
    // Each write of the state ends the work in progress, so asking for idle during a search or
    // measurement cancels it.
    l_StopController();
    // The status itself follows from the controller's state notifications.
    m_CachedStatus.SearchProgress = 0;
    if (state.OperatingMode == CInstrumentCatalog::kOperatingIdle)
    {
        // Idle needs no instrument: without one, l_ControllerScanPA falls back to the resource
        // scan and no error is reported.
        l_ControllerScanPA();
        return;
    }
    if (!m_Instrument)
    {
        // Reported here rather than by the controller, so that a search or measurement asked for
        // without an instrument does not end the resource scan.
        l_SendError(-1, "Given instrument pointer is null", VQL_LOCATION);
        // The stop above also ended a running resource scan, so it must be asked for again, or no
        // new instruments would be listed.
        l_ControllerScanInstruments();
        return;
    }
    l_ControllerSetInstrumentState(state);
}

// The normalization requests are handled in CKVBManagerNormalization.cpp.

// ---- controller events ----------------------------------------------------------------------

void CKVBManager::SlotControllerState(eControllerState state, bool stale)
{
    l_Trace("VQL::CKVBManager::SlotControllerState", VQL_LOCATION);
    // A run that ended by itself goes back to the probe-array scan. The kIdle that the manager's
    // own stop produced is stale and must not cancel the request that followed it.
    const bool endedByItself = !stale && state == CKVBManagerCatalog::kIdle;
    if (endedByItself &&
        (m_CachedControllerState == CKVBManagerCatalog::kSearch || m_CachedControllerState == CKVBManagerCatalog::kMeasure))
        l_ControllerScanPA();
    // A resource scan ends by itself when the unit of the lost connection answers again.
    const bool reconnect = endedByItself && m_ConnectionLost && m_CachedControllerState == CKVBManagerCatalog::kScanResources;
    // The probe-array scan asked to confirm publishes kScanPA a second time once a tick has got
    // through: the unit answers (a new request always publishes kIdle first).
    if (!stale && state == CKVBManagerCatalog::kScanPA && m_CachedControllerState == CKVBManagerCatalog::kScanPA)
        m_UnitUnconfirmed = false;
    m_CachedControllerState = state;
    if (reconnect)
    {
        const sInstrumentConnection connection = m_Connection;
        l_ConnectInstrument(connection);
    }
    l_UpdateInstrumentStatus();
}

void CKVBManager::SlotPAInfo(const sControllerPAInfo& info)
{
    l_Trace("VQL::CKVBManager::SlotPAInfo", VQL_LOCATION);
    // Must come before the status update, which reads the probe list back from the catalog to
    // choose between waiting and ready.
    m_PAInformation.Set(info.Info);
    m_PAChannelAddress = info.ChannelAddress;
    l_UpdateInstrumentStatus();
}

void CKVBManager::SlotSearchProgress(std::uint8_t progress, bool stale)
{
    l_Trace("VQL::CKVBManager::SlotSearchProgress", VQL_LOCATION);
    // Progress of a replaced run, say 80, must not overwrite the 0 that l_NewInstrumentState has
    // set for the new one.
    if (!stale)
        m_CachedStatus.SearchProgress = progress;
    l_UpdateInstrumentStatus();
}

void CKVBManager::SlotSearchResult(const CInstrumentCatalog::sSearchResult& result, bool stale)
{
    l_Trace("VQL::CKVBManager::SlotSearchResult", VQL_LOCATION);
    // The 100 survives the status update only while the cached state is kSearch or kMeasure; in
    // the two scan states the update puts it back to 0.
    if (!stale)
        m_CachedStatus.SearchProgress = 100;
    l_UpdateInstrumentStatus();
    // A finished result is published even when stale; staleness holds back just the progress. The
    // status goes out first, so it is up to date by the time the result appears.
    m_SearchResult.Set(result);
}

void CKVBManager::SlotMeasResult(const CInstrumentCatalog::sMeasurementResults& results, bool stale)
{
    l_Trace("VQL::CKVBManager::SlotMeasResult", VQL_LOCATION);
    if (!stale)
        m_CachedStatus.SearchProgress = 100;
    l_UpdateInstrumentStatus();
    // As with a search result, stale measurements are still published, after the status.
    m_MeasurementResults.Set(results);
}

void CKVBManager::SlotControllerError(const sControllerError& error, bool stale, bool sameConnection)
{
    l_Trace("VQL::CKVBManager::SlotControllerError", VQL_LOCATION);
    l_SendError(-error.Code, error.Message, error.Location);
    // The follow-up of an error from work the manager has since replaced would cancel the newer
    // request.
    if (stale)
    {
        // Still, an exchange with this unit failed (a run stopped while it waited for the unit,
        // an abort that failed): it may not answer. A probe-array scan that runs meanwhile is
        // made to confirm that it does before the status is ready again.
        if (sameConnection && error.Code == CKVBManagerCatalog::kInstrumentError && m_Instrument && !m_UnitUnconfirmed)
        {
            m_UnitUnconfirmed = true;
            m_Controller.RequestConfirmation();
            l_RunIsOver();
        }
        return;
    }
    switch (m_CachedControllerState)
    {
    case CKVBManagerCatalog::kScanResources:
        if (error.Code <= CKVBManagerCatalog::kSoftwareError)
        {
            // The instrument side stays stopped until the next command.
            l_StopController();
            l_SendError(-1, "Fatal error received from KVBController", VQL_LOCATION);
        }
        break;
    case CKVBManagerCatalog::kScanPA:
        if (error.Code == CKVBManagerCatalog::kInstrumentError && error.Message == CKVBController::kNotResponding && m_Instrument)
            l_ConnectionLost();
        else if (error.Code <= CKVBManagerCatalog::kInstrumentError)
            l_ControllerScanInstruments();
        break;
    case CKVBManagerCatalog::kSearch:
    case CKVBManagerCatalog::kMeasure:
        if (error.Code == CKVBManagerCatalog::kInstrumentError)
        {
            // The run is over, and whether the unit still answers is not known until the
            // probe-array scan gets through again: neither operating nor ready meanwhile. The
            // controller's thread may take its time-outs to end, so this is published first.
            m_UnitUnconfirmed = true;
            l_RunIsOver();
            l_ControllerScanPA(true);
        }
        else
            l_ControllerScanPA();
        break;
    default:
        break;
    }
}

void CKVBManager::SlotRBStart()
{
    l_Trace("VQL::CKVBManager::SlotRBStart", VQL_LOCATION);
    // Every write is one remote start; the value carries nothing.
    m_RemoteBoxTrigger.Set(CInstrumentCatalog::kRemoteStart);
}

// ---- resources and connecting ---------------------------------------------------------------

tResourceMap CKVBManager::l_ParseResourceList(const Instrument::CParsedResourceList& resources,
                                              const sKVB5130SerialPortSettings& serialSettings)
{
    tResourceMap map;
    std::uint8_t configuredPort = 0;
    const bool portConfigured = ConfiguredPortNumber(serialSettings.Port, configuredPort);
    // "COM3" also consists of permitted characters, so the first form has to be ruled out before
    // the port is taken for a device name.
    const bool systemPortConfigured = !portConfigured && IsSystemPortName(serialSettings.Port);
    const std::string systemPortToken = "ASRL/dev/" + serialSettings.Port;

    for (const Instrument::sParsedResource& resource : resources)
    {
        // The double colons leave empty fields that are dropped:
        // "USB0::0x7E51::0x1C8E::123::INSTR" gives five tokens with "123" at index 3,
        // "TCPIP0::host::inst0::INSTR" gives four, and "ASRL3::INSTR" gives two. The token counts
        // and indexes below rest on this.
        const std::vector<std::string> tokens = SplitNonEmpty(resource.Name, ':');
        if (tokens.size() < 2 || resource.Class != "INSTR" || tokens.back() != "INSTR")
            continue;

        std::string displayName;
        if (StartsWith(tokens[0], "USB") && tokens.size() == 5 && tokens[1] == "0x7E51" && tokens[2] == "0x1C8E")
            displayName = "RQ7310 " + tokens[3];
        else if (StartsWith(tokens[0], "TCPIP") && tokens.size() == 4)
            displayName = tokens[1];
        else if (systemPortConfigured && tokens.size() == 2 && tokens[0] == systemPortToken)
            displayName = "INSTR - " + serialSettings.Port;
        else if (StartsWith(tokens[0], "ASRL"))
        {
            // A device path such as "ASRL/dev/ttyS0" begins with "ASRL" too but has no number
            // after it, so it is matched by the branch before this one and would be skipped here.
            std::uint32_t interfaceNumber = 0;
            if (!portConfigured || !SerialInterfaceNumber(tokens[0], interfaceNumber))
                continue;
            // Both numbers are compared by their low 8 bits: interface 259 becomes 3, matches a
            // configured "COM3" and is shown under that name.
            const auto reduced = static_cast<std::uint8_t>(interfaceNumber & 0xFFU);
            if (reduced != configuredPort)
                continue;
            displayName = "INSTR - COM" + std::to_string(static_cast<unsigned>(reduced));
        }
        else
            continue;

        // The map is a sequence of pairs in scan order and does not keep its keys unique, so that
        // is done here; the first of several equal resource names stays.
        const bool known = std::any_of(map.begin(), map.end(),
                                       [&](const tResourceMap::value_type& entry) { return entry.first == resource.Name; });
        if (!known)
            map.emplace_back(resource.Name, sResourceEntry{displayName, resource});
    }
    return map;
}

void CKVBManager::SlotInstrumentList(const Instrument::CParsedResourceList& resources)
{
    l_Trace("VQL::CKVBManager::SlotInstrumentList", VQL_LOCATION);
    // The map and the published list are rebuilt together, because a connection made from the list
    // is later looked up in the map by its resource name. Each scan replaces both, so a vanished
    // resource can no longer be connected.
    m_ResourceMap = l_ParseResourceList(resources, m_SerialSettings);
    m_CachedInstrumentList.clear();
    for (const auto& entry : m_ResourceMap)
        m_CachedInstrumentList.emplace_back(entry.second.DisplayName, entry.first,
                                            ConnectionInterface(entry.second.ParsedResource.InterfaceType));
    m_InstrumentList.Set(m_CachedInstrumentList);
}

void CKVBManager::l_ConnectInstrument(const sInstrumentConnection& connection)
{
    l_StopController();
    l_DeleteInstrument();
    // Whatever was asked for now replaces a lost connection.
    m_ConnectionLost = false;
    m_UnitUnconfirmed = false;
    // From here on the published probe array must come from the unit connected now (or none).
    m_ConnectionEpoch = m_RequestEpoch.load();
    l_PublishNoProbeArray();

    if (connection.Resource.empty() && connection.Interface == CInstrumentCatalog::kInterfaceUnknown)
    {
        m_InstrumentInformation.Set(CInstrumentCatalog::sInstrumentInformation());
        m_InstrumentConfiguration.Set(CInstrumentCatalog::sInstrumentConfiguration());
        l_ControllerScanInstruments();
        return;
    }

    try
    {
        const auto entry = std::find_if(m_ResourceMap.begin(), m_ResourceMap.end(),
                                        [&](const tResourceMap::value_type& e) { return e.first == connection.Resource; });
        if (entry == m_ResourceMap.end())
            throw CException<CKVBManager>("Cannot find requested resource among available list", VQL_LOCATION);

        m_Instrument = std::make_unique<Instrument::CRQ7310Instrument>(m_ResourceManager, entry->first);
        m_InstrumentIsNew = true;

        if (!m_Instrument->Connect(kConnectTimeoutMs))
            throw CException<CKVBManager>("Cannot connect to requested resource", VQL_LOCATION);
        if (!m_Instrument->Abort(true))
            throw CException<CKVBManager>("Cannot abort instrument", VQL_LOCATION);

        std::string identification;
        if (!m_Instrument->GetIdentification(identification))
            throw CException<CKVBManager>("Cannot retrieve instrument identification", VQL_LOCATION);
        const std::vector<std::string> fields = SplitNonEmpty(identification, ',');
        if (fields.size() < 4)
            throw CException<CKVBManager>("Cannot parse identification", VQL_LOCATION);

        std::string manufacturingDate;
        std::string calibrationDate;
        std::int64_t manufacturingTime = 0;
        std::int64_t calibrationTime = 0;
        if (!m_Instrument->ReadInformationDates(manufacturingDate, manufacturingTime, calibrationDate, calibrationTime))
            throw CException<CKVBManager>("Cannot read information dates", VQL_LOCATION);

        CInstrumentCatalog::sInstrumentInformation information;
        information.Connection = connection;
        information.Type = CInstrumentCatalog::kRQ7310;
        information.SerialNumber = fields[2];
        information.Description = identification;
        information.CalibrationDate = calibrationDate;

        Instrument::sRFPulseParms pulse;
        if (!m_Instrument->ParmRFPulseGet(pulse))
            throw CException<CKVBManager>("Cannot retrieve RF pulse parms", VQL_LOCATION);

        CInstrumentCatalog::sInstrumentConfiguration configuration;
        configuration.AcquisitionPeriod = pulse.Period;
        m_InstrumentInformation.Set(information);
        m_InstrumentConfiguration.Set(configuration);
        m_Connection = connection;
    }
    catch (const CException<CKVBManager>& e)
    {
        l_SendError(-1, e.Message(), e.Location());
        l_PublishDisconnected();
        l_DeleteInstrument();
        l_ControllerScanInstruments();
        return;
    }
    l_ControllerScanPA();
}

void CKVBManager::l_ConnectionLost()
{
    l_StopController();
    CInstrumentCatalog::sLogMessage record;
    record.Level = CInstrumentCatalog::kLogWarning;
    record.Context = kContext;
    record.Message = "Connection lost; connecting again as soon as the instrument answers: " + m_Connection.Resource;
    record.Location = VQL_LOCATION;
    l_SendLogMessage(record);
    m_ConnectionEpoch = m_RequestEpoch.load();
    m_PAChannelAddress.clear();
    l_PublishDisconnected();
    // The session is closed first, so that the driver object's destructor sends nothing: to a
    // unit that does not answer, the stop and the release of its front panel would only wait
    // for their time-outs. Closed, the unit can be opened again.
    m_Controller.ForgetInstrument();
    if (m_Instrument)
        m_Instrument->Close();
    l_DeleteInstrument();
    m_ConnectionLost = true;
    m_UnitUnconfirmed = false;
    l_ControllerScanInstruments();
}

void CKVBManager::l_PublishDisconnected()
{
    m_InstrumentInformation.Set(CInstrumentCatalog::sInstrumentInformation());
    m_InstrumentConfiguration.Set(CInstrumentCatalog::sInstrumentConfiguration());
    m_PAInformation.Set(CInstrumentCatalog::sProbeArrayInformation());
}

void CKVBManager::l_PublishNoProbeArray()
{
    // Cleared together with the published information, so that no channel addresses of the
    // previous probe array outlive it.
    m_PAChannelAddress.clear();
    m_PAInformation.Set(CInstrumentCatalog::sProbeArrayInformation());
}

// ---- controller requests --------------------------------------------------------------------

void CKVBManager::l_StopController()
{
    m_Controller.Stop();
    // Must follow the stop. Events that the controller posts while it is ending still get the old
    // count; if the count were raised first, they would pass for events of the next request.
    m_RequestEpoch.fetch_add(1);
}

void CKVBManager::l_ControllerScanInstruments()
{
    l_StopController();
    m_Controller.ScanInstruments(&m_ResourceManager, m_ConnectionLost ? m_Connection.Resource : std::string());
}

void CKVBManager::l_ControllerScanPA(bool confirm)
{
    if (!m_Instrument)
    {
        l_ControllerScanInstruments();
        return;
    }
    l_StopController();
    // Any restart before the unit has answered still waits for it to answer.
    m_Controller.ScanPA(m_Instrument.get(), m_InstrumentIsNew, confirm || m_UnitUnconfirmed);
    m_InstrumentIsNew = false;
}

void CKVBManager::l_ControllerSetInstrumentState(const sInstrumentState& state)
{
    if (!m_Instrument)
    {
        l_ControllerScanInstruments();
        return;
    }
    l_StopController();
    m_Controller.SetInstrumentState(m_Instrument.get(), state);
}

void CKVBManager::l_DeleteInstrument()
{
    // The controller must already be stopped, as Stop and l_ConnectInstrument see to; it then
    // drops its pointer before the object behind it is destroyed.
    m_Controller.ForgetInstrument();
    m_Instrument.reset();
    m_InstrumentIsNew = false;
}

// ---- status, errors, log records ------------------------------------------------------------

void CKVBManager::l_UpdateInstrumentStatus()
{
    l_Trace("VQL::CKVBManager::l_UpdateInstrumentStatus", VQL_LOCATION);
    bool operating = false;
    switch (m_CachedControllerState)
    {
    case CKVBManagerCatalog::kScanResources:
        m_CachedStatus.State = CInstrumentCatalog::kWaitingForPA;
        m_CachedStatus.SearchProgress = 0;
        break;
    case CKVBManagerCatalog::kScanPA:
        m_CachedStatus.State = m_UnitUnconfirmed || m_PAInformationObserver.Get().ProbeList.empty()
                                   ? CInstrumentCatalog::kWaitingForPA
                                   : CInstrumentCatalog::kReady;
        m_CachedStatus.SearchProgress = 0;
        break;
    case CKVBManagerCatalog::kSearch:
        m_CachedStatus.State = CInstrumentCatalog::kSearching;
        operating = true;
        break;
    case CKVBManagerCatalog::kMeasure:
        m_CachedStatus.State = CInstrumentCatalog::kMeasuring;
        operating = true;
        break;
    default:
        break;
    }
    l_PublishStatus(operating);
}

void CKVBManager::l_RunIsOver()
{
    if (m_CachedControllerState == CKVBManagerCatalog::kSearch || m_CachedControllerState == CKVBManagerCatalog::kMeasure)
    {
        // Events of the run still queued must not show it operating again.
        m_CachedControllerState = CKVBManagerCatalog::kIdle;
        m_CachedStatus.State = CInstrumentCatalog::kWaitingForPA;
        m_CachedStatus.SearchProgress = 0;
        l_PublishStatus(false);
        return;
    }
    l_UpdateInstrumentStatus();
}

void CKVBManager::l_PublishStatus(bool operating)
{
    m_InstrumentStatus.Set(m_CachedStatus);
    m_InstrumentOperating.Set(operating);
}

void CKVBManager::l_SendLogMessage(const CInstrumentCatalog::sLogMessage& message)
{
    // Subscribe does not observe this variable, only the controller's own log variable, so a trace
    // written inside a handler puts no further message into the mailbox.
    m_LogMessage.Set(message);
}

void CKVBManager::l_SendError(std::int32_t code, const std::string& message, const std::string& location)
{
    CInstrumentCatalog::sLogMessage trace;
    trace.Level = CInstrumentCatalog::kLogWarning;
    trace.Context = kContext;
    trace.Message = "VQL::CKVBManager::l_SendError";
    trace.Location = VQL_LOCATION;
    // A warning record goes out ahead of each error. It names this function and its location; the
    // message and the place of the failure travel in m_Error.
    l_SendLogMessage(trace);

    CInstrumentCatalog::sError error;
    error.Code = code;
    error.Message = message;
    error.Location = location;
    m_Error.Set(error);
}

void CKVBManager::l_Trace(const char* operation, const char* location)
{
    l_TraceText(operation, location);
}

void CKVBManager::l_TraceText(const std::string& text, const char* location)
{
    CInstrumentCatalog::sLogMessage trace;
    trace.Level = CInstrumentCatalog::kLogDebug;
    trace.Context = kContext;
    trace.Message = text;
    trace.Location = location;
    l_SendLogMessage(trace);
}

} // namespace VQL
