/*
 * Carries values both ways between the Qt user interface and the instrument catalog. A command
 * fills a local copy or a fresh request and writes it to a catalog control. In the other
 * direction, a notification is recorded on the writer's thread, passed by signal to this object's
 * thread, and there turned into a typed signal and freed. Start-up runs through syncControls(),
 * syncObservers() and subscribe(), so that the starting values are in place before notifications
 * flow.
 */
#include "CGUICatalogInterfaceManager.h"

#include "CAsyncSnapshotNotification.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include <memory>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcEndpoint, "KVBGUI.Model.Instrument.CGUICatalogInterfaceManager")

using VQL::CInstrumentCatalog;
using VQL::InstrumentCatalogInterface::CAsyncNotification;
using VQL::InstrumentCatalogInterface::CAsyncSnapshotNotification;

// Numbers in trace texts as a standard stream writes them by default.
QString number(double value)
{
    // Six significant digits, switching to an exponent for large or small values: 0.5 stays "0.5"
    // and 1234567 becomes "1.23457e+06".
    return QString::number(value, 'g', 6);
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// Used for trace texts only; a state without a case here gives an empty string, so the trace then
// shows nothing after "State: ".
QString statusStateName(std::int32_t state)
{
    switch (state)
    {
    case CInstrumentCatalog::kWaitingForPA:
        return QStringLiteral("WaitingForPA");
    case CInstrumentCatalog::kReady:
        return QStringLiteral("Ready");
    case CInstrumentCatalog::kSearching:
        return QStringLiteral("Searching");
    case CInstrumentCatalog::kMeasuring:
        return QStringLiteral("Measuring");
    default:
        return QString();
    }
}

// The cast is unchecked. Call this only for a notification that came through m_SnapshotNotifier,
// with T being the value type of the observer that raised it.
template <typename T>
const T& snapshotOf(CAsyncNotification* notification)
{
    return static_cast<CAsyncSnapshotNotification*>(notification)->SnapshotAs<T>();
}

} // namespace

// Binds a control or an observer to each catalog variable used here. Both notifiers lead to
// l_HandOff(), so l_Dispatch() later tells them apart by their addresses. Nothing is subscribed
// yet; that waits for subscribe().
CGUICatalogInterfaceManager::CGUICatalogInterfaceManager(CInstrumentCatalog& catalog, QObject* parent)
    : QObject(parent),
      m_InstrumentListObserver(catalog.InstrumentList),
      m_InstrumentCurrentControl(catalog.InstrumentCurrent),
      m_SerialSettingsControl(catalog.KVB5130SerialSettings),
      m_InstrumentInformationObserver(catalog.InstrumentInformation),
      m_InstrumentConfigurationObserver(catalog.InstrumentConfiguration),
      m_PAInformationObserver(catalog.PAInformation),
      m_PAAngleObserver(catalog.PAAngle),
      m_InstrumentStateControl(catalog.InstrumentState),
      m_InstrumentStatusObserver(catalog.InstrumentStatus),
      m_RemoteBoxTriggerObserver(catalog.RemoteBoxTrigger),
      m_SearchResultObserver(catalog.SearchResult),
      m_MeasurementResultsObserver(catalog.MeasurementResults),
      m_NormalizationRequestControl(catalog.NormalizationRequest),
      m_NormalizationResultObserver(catalog.NormalizationResult),
      m_ErrorObserver(catalog.Error),
      m_LogMessageObserver(catalog.LogMessage),
      m_DynamicNotifier([this](CAsyncNotification* notification) { l_HandOff(notification); }),
      m_SnapshotNotifier([this](CAsyncNotification* notification) { l_HandOff(notification); }),
      m_CurrentConnection("", "", 0)
{
    // The notification pointer crosses threads in a queued call: without its meta-type Qt would
    // refuse to queue it and drop every notification.
    registerCatalogMetaTypes();
    // AutoConnection decides at each emission: from another thread the call is queued to this
    // object's thread, and from this object's own thread the slot runs at once, inside the emit.
    connect(this, &CGUICatalogInterfaceManager::signalNewAsyncNotification, this,
            &CGUICatalogInterfaceManager::onNewAsyncNotification, Qt::AutoConnection);
    qCDebug(lcEndpoint) << "CGUICatalogInterfaceManager()";
}

CGUICatalogInterfaceManager::~CGUICatalogInterfaceManager()
{
    QMutexLocker lock(&m_PendingMutex);
    // Qt discards calls still queued for a destroyed receiver, so these notifications would never
    // reach the slot that frees them. The set is the record by which they are released here.
    for (CAsyncNotification* notification : m_Pending)
        delete notification;
    m_Pending.clear();
    qCDebug(lcEndpoint) << "~CGUICatalogInterfaceManager()";
}

// ---- start-up ----

void CGUICatalogInterfaceManager::syncControls()
{
    // Publishes the local copies as they stand, so the catalog and this object agree from the
    // start. Normalization requests have no local copy and are not written here, so start-up
    // requests no normalization access.
    qCDebug(lcEndpoint) << "syncControls";
    m_InstrumentCurrentControl.Set(m_CurrentConnection);
    m_SerialSettingsControl.Set(m_SerialSettings);
    m_InstrumentStateControl.Set(m_InstrumentState);
}

// Fills the last-seen copies before subscribe(), so their getters return the catalog's values even
// when no notification has come yet. Triggers, results, errors and log messages are only passed on
// and have no copy to fill.
void CGUICatalogInterfaceManager::syncObservers()
{
    qCDebug(lcEndpoint) << "syncObservers";
    m_LastInstrumentList = m_InstrumentListObserver.Get();
    m_LastInstrumentInformation = m_InstrumentInformationObserver.Get();
    m_LastInstrumentConfiguration = m_InstrumentConfigurationObserver.Get();
    m_LastPAInformation = m_PAInformationObserver.Get();
    m_LastPAAngle = m_PAAngleObserver.Get();
    m_LastInstrumentStatus = m_InstrumentStatusObserver.Get();
}

void CGUICatalogInterfaceManager::subscribe()
{
    qCDebug(lcEndpoint) << "subscribe";
    // Variables on this notifier are read from the catalog when the notification is dispatched, so
    // receivers get the value current at that moment.
    m_InstrumentListObserver.Subscribe(&m_DynamicNotifier);
    m_InstrumentInformationObserver.Subscribe(&m_DynamicNotifier);
    m_InstrumentConfigurationObserver.Subscribe(&m_DynamicNotifier);
    m_PAInformationObserver.Subscribe(&m_DynamicNotifier);
    m_RemoteBoxTriggerObserver.Subscribe(&m_DynamicNotifier);

    // Variables on this notifier are delivered with the value stored in the notification. If log
    // messages A and B are written before this object's thread runs, receivers get A and then B,
    // where a read at dispatch could give B twice.
    m_PAAngleObserver.Subscribe(&m_SnapshotNotifier);
    m_InstrumentStatusObserver.Subscribe(&m_SnapshotNotifier);
    m_SearchResultObserver.Subscribe(&m_SnapshotNotifier);
    m_MeasurementResultsObserver.Subscribe(&m_SnapshotNotifier);
    m_NormalizationResultObserver.Subscribe(&m_SnapshotNotifier);
    m_ErrorObserver.Subscribe(&m_SnapshotNotifier);
    m_LogMessageObserver.Subscribe(&m_SnapshotNotifier);
}

// ---- commands ----

void CGUICatalogInterfaceManager::l_SetCurrentInstrument(CInstrumentCatalog::sInstrumentConnection connection)
{
    qCDebug(lcEndpoint) << "l_SetCurrentInstrument";
    // The parameter is moved from here, so the control must be set from the member and not from
    // connection.
    m_CurrentConnection = std::move(connection);
    m_InstrumentCurrentControl.Set(m_CurrentConnection);
}

// Only the port and the baud rate can be chosen; the rest is fixed. "COM3" with 115200 gives
// 115200 baud, 8 data bits, no parity, one stop bit and no handshake. The record is written with a
// single Set, after every field is filled, and neither argument is checked here.
void CGUICatalogInterfaceManager::setSerialPortSettings(const QString& port, qint32 baudrate)
{
    m_SerialSettings.Port = port.toStdString();
    m_SerialSettings.Baudrate = baudrate;
    m_SerialSettings.DataBits = CInstrumentCatalog::kDataBits8;
    m_SerialSettings.Parity = CInstrumentCatalog::kParityNone;
    m_SerialSettings.StopBits = CInstrumentCatalog::kStopBitsOne;
    m_SerialSettings.Handshake = CInstrumentCatalog::kHandshakeNone;
    m_SerialSettingsControl.Set(m_SerialSettings);
}

// Starts a single search over the probe array. The state record is shared with the measure
// commands and stop(), so each field that a measurement sets is overwritten too; otherwise a
// search after a single-probe measurement would carry over its probe number and averaging.
void CGUICatalogInterfaceManager::search(double fmin, double fmax)
{
    qCDebug(lcEndpoint) << "search";
    m_InstrumentState.OperatingMode = CInstrumentCatalog::kOperatingSearch;
    m_InstrumentState.RepeatMode = CInstrumentCatalog::kRepeatSingle;
    m_InstrumentState.SelectionMode = CInstrumentCatalog::kSelectProbeArray;
    m_InstrumentState.SelectedProbe = 0;
    m_InstrumentState.FreqMin = fmin;
    m_InstrumentState.FreqMax = fmax;
    m_InstrumentState.NbAveragedMeasurements = 0;
    l_SetInstrumentState();
}

// Measures with the whole array, once or repeatedly. The frequency limits and the averaging count
// go into the record unchecked, and the call returns without waiting for results, which arrive as
// newMeasResults.
void CGUICatalogInterfaceManager::measureProbeArray(bool continuous, double fmin, double fmax, quint32 averaging)
{
    qCDebug(lcEndpoint) << "measureProbeArray";
    m_InstrumentState.OperatingMode = CInstrumentCatalog::kOperatingMeasure;
    m_InstrumentState.RepeatMode = continuous ? CInstrumentCatalog::kRepeatContinuous : CInstrumentCatalog::kRepeatSingle;
    m_InstrumentState.SelectionMode = CInstrumentCatalog::kSelectProbeArray;
    // Clears the probe number that an earlier measureSingleProbe() may have left in the shared
    // record.
    m_InstrumentState.SelectedProbe = 0;
    m_InstrumentState.FreqMin = fmin;
    m_InstrumentState.FreqMax = fmax;
    m_InstrumentState.NbAveragedMeasurements = averaging;
    l_SetInstrumentState();
}

// Works like measureProbeArray() but selects one probe. The quint8 parameter limits the number to
// 0 to 255; whether the connected array has such a probe is not checked here.
void CGUICatalogInterfaceManager::measureSingleProbe(bool continuous, quint8 probe, double fmin, double fmax,
                                                     quint32 averaging)
{
    qCDebug(lcEndpoint) << "measureSingleProbe";
    m_InstrumentState.OperatingMode = CInstrumentCatalog::kOperatingMeasure;
    m_InstrumentState.RepeatMode = continuous ? CInstrumentCatalog::kRepeatContinuous : CInstrumentCatalog::kRepeatSingle;
    m_InstrumentState.SelectionMode = CInstrumentCatalog::kSelectOneProbe;
    m_InstrumentState.SelectedProbe = probe;
    m_InstrumentState.FreqMin = fmin;
    m_InstrumentState.FreqMax = fmax;
    m_InstrumentState.NbAveragedMeasurements = averaging;
    l_SetInstrumentState();
}

// The common last step of search() and both measure commands: the record is published once, when
// complete, so no half-changed state reaches the catalog.
void CGUICatalogInterfaceManager::l_SetInstrumentState()
{
    qCDebug(lcEndpoint) << "l_SetInstrumentState";
    m_InstrumentStateControl.Set(m_InstrumentState);
}

// Changes the operating mode alone and keeps the rest of the last command. After a continuous
// measurement of probe 5, the idle state still holds the continuous repeat mode, probe 5 and the
// frequency limits, and instrumentState() shows them.
void CGUICatalogInterfaceManager::stop()
{
    m_InstrumentState.OperatingMode = CInstrumentCatalog::kOperatingIdle;
    m_InstrumentStateControl.Set(m_InstrumentState);
}

// Builds a fresh request with only the access kind set, so no correction values from an earlier
// write go along. The call does not wait; a normalization result reaches receivers through
// newNormalization.
void CGUICatalogInterfaceManager::readNormalization()
{
    CInstrumentCatalog::sNormalization request;
    request.Access = CInstrumentCatalog::kReadROM;
    m_NormalizationRequestControl.Set(request);
}

// Sends the corrections to RAM when toRAM is true and to ROM otherwise. The catalog holds them as
// float, so each double is rounded to about seven significant digits. The order of the values is
// kept, and an empty vector gives a request without values.
void CGUICatalogInterfaceManager::writeNormalization(bool toRAM, std::vector<double> corrections)
{
    CInstrumentCatalog::sNormalization request;
    request.Access = toRAM ? CInstrumentCatalog::kWriteRAM : CInstrumentCatalog::kWriteROM;
    request.Values.reserve(corrections.size());
    for (double correction : corrections)
        request.Values.push_back(static_cast<float>(correction));
    m_NormalizationRequestControl.Set(request);
}

// ---- last written and last seen ----

CInstrumentCatalog::sInstrumentConnection CGUICatalogInterfaceManager::currentConnection() const
{
    // This is what was last written to the control, not a confirmation that the instrument is
    // connected.
    return m_CurrentConnection;
}

CInstrumentCatalog::sKVB5130SerialPortSettings CGUICatalogInterfaceManager::serialSettings() const
{
    return m_SerialSettings;
}

// Holds the last command as sent, including the idle mode after stop(); the state that the
// instrument reports comes from lastInstrumentStatus().
CInstrumentCatalog::sInstrumentState CGUICatalogInterfaceManager::instrumentState() const
{
    return m_InstrumentState;
}

CInstrumentCatalog::tInstrumentList CGUICatalogInterfaceManager::lastInstrumentList() const
{
    return m_LastInstrumentList;
}

// The value from the latest dispatched notification, or from syncObservers() before the first one.
// The copy is replaced without a lock on this object's thread, so read it from that thread.
CInstrumentCatalog::sInstrumentInformation CGUICatalogInterfaceManager::lastInstrumentInformation() const
{
    return m_LastInstrumentInformation;
}

CInstrumentCatalog::sInstrumentConfiguration CGUICatalogInterfaceManager::lastInstrumentConfiguration() const
{
    return m_LastInstrumentConfiguration;
}

CInstrumentCatalog::sProbeArrayInformation CGUICatalogInterfaceManager::lastProbeArrayInformation() const
{
    return m_LastPAInformation;
}

CInstrumentCatalog::sProbeArrayAngle CGUICatalogInterfaceManager::lastProbeArrayAngle() const
{
    return m_LastPAAngle;
}

CInstrumentCatalog::sInstrumentStatus CGUICatalogInterfaceManager::lastInstrumentStatus() const
{
    return m_LastInstrumentStatus;
}

// ---- notifications ----

void CGUICatalogInterfaceManager::l_HandOff(CAsyncNotification* pANot)
{
    // Writer's thread, under the variable's lock: record and queue, nothing more.
    {
        // Recorded before the emit. In the reverse order the slot could finish first, and the late
        // insert would leave a freed pointer in the set for the destructor to delete again.
        QMutexLocker lock(&m_PendingMutex);
        m_Pending.insert(pANot);
    }
    // Emitted after the mutex is released, because on a direct call the slot runs within this emit
    // and takes the same mutex.
    emit signalNewAsyncNotification(pANot);
}

// Takes over ownership of one notification, dispatches it and frees it.
void CGUICatalogInterfaceManager::onNewAsyncNotification(CAsyncNotification* pANot)
{
    {
        // Removed from the set before the local owner takes it, so the destructor and the owner
        // can never both delete the same notification.
        QMutexLocker lock(&m_PendingMutex);
        m_Pending.erase(pANot);
    }
    // Freed on every path, also when a receiver of a typed signal throws.
    const std::unique_ptr<CAsyncNotification> owner(pANot);
    l_Dispatch(pANot);
}

// The notifier's address decides how the value is obtained, and the observer's address decides its
// type and the signal to emit. A notification that matches no branch emits nothing and is still
// freed by the caller.
void CGUICatalogInterfaceManager::l_Dispatch(CAsyncNotification* pANot)
{
    const auto* observer = pANot->Observer();
    const bool dynamic = pANot->Notifier() == &m_DynamicNotifier;
    const bool snapshot = pANot->Notifier() == &m_SnapshotNotifier;

    if (dynamic)
    {
        if (observer == &m_InstrumentListObserver)
        {
            // Reads the list as it is now, which may be newer than the write that caused the
            // notification: after two quick writes, both dispatches can emit the second list.
            const CInstrumentCatalog::tInstrumentList list = m_InstrumentListObserver.Get();
            emit newInstrumentList(list);
        }
        else if (observer == &m_InstrumentInformationObserver)
        {
            const CInstrumentCatalog::sInstrumentInformation info = m_InstrumentInformationObserver.Get();
            qCDebug(lcEndpoint) << "l_NewInstrumentInfo";
            // Without noquote(), QDebug would put the text in quotation marks and escape its line
            // breaks.
            qCDebug(lcEndpoint).noquote() << text(CInstrumentCatalog::InstrumentInformationToString(info));
            // Stored before the emit, so a receiver that calls lastInstrumentInformation() from
            // its slot already sees the new value.
            m_LastInstrumentInformation = info;
            emit newInstrumentInfo(info);
        }
        else if (observer == &m_InstrumentConfigurationObserver)
        {
            const CInstrumentCatalog::sInstrumentConfiguration configuration = m_InstrumentConfigurationObserver.Get();
            emit newInstrumentConf(configuration);
        }
        else if (observer == &m_PAInformationObserver)
        {
            const CInstrumentCatalog::sProbeArrayInformation info = m_PAInformationObserver.Get();
            qCDebug(lcEndpoint) << "l_NewPAInfo";
            qCDebug(lcEndpoint).noquote() << text(CInstrumentCatalog::ProbeArrayInformationToString(info));
            m_LastPAInformation = info;
            emit newPAInfo(info);
        }
        else if (observer == &m_RemoteBoxTriggerObserver)
        {
            const CInstrumentCatalog::eRemoteBoxTrigger trigger = m_RemoteBoxTriggerObserver.Get();
            qCDebug(lcEndpoint) << "l_NewRemoteBoxTrigger";
            qCDebug(lcEndpoint) << "Remote Box Trigger received";
            emit newRemoteBoxTrigger(trigger);
        }
        // Ends the dynamic case here, so these notifications never reach the snapshot branches and
        // their cast.
        return;
    }
    // Guards the unchecked cast in snapshotOf(): past this point the notification came through
    // m_SnapshotNotifier.
    if (!snapshot)
        return;

    if (observer == &m_PAAngleObserver)
    {
        // Plain auto drops the reference, so this is a copy, independent of the notification; the
        // branches below do the same.
        const auto angle = snapshotOf<CInstrumentCatalog::sProbeArrayAngle>(pANot);
        qCDebug(lcEndpoint) << "l_NewPAAngle";
        // The angle is written to the trace only when a sensor is present. The signal goes out in
        // both cases, so receivers must test AngleSensorPresent themselves.
        qCDebug(lcEndpoint).noquote() << (angle.AngleSensorPresent
                                              ? QStringLiteral("Angle: ") + number(static_cast<double>(angle.Angle)) + QLatin1Char('\n')
                                              : QStringLiteral("No PA angle sensor\n"));
        m_LastPAAngle = angle;
        emit newPAAngle(angle);
    }
    else if (observer == &m_InstrumentStatusObserver)
    {
        const auto status = snapshotOf<CInstrumentCatalog::sInstrumentStatus>(pANot);
        qCDebug(lcEndpoint) << "l_NewInstrumentStatus";
        // The + operators bind before <<, so the whole line is built as one string and QDebug adds
        // no spaces between its parts.
        qCDebug(lcEndpoint).noquote() << QStringLiteral("State: ") + statusStateName(status.State) + QStringLiteral(" | ")
                                             + QStringLiteral("SearchProgress: ") + QString::number(status.SearchProgress)
                                             + QLatin1Char('\n');
        // Stored before the emit, so lastInstrumentStatus() is up to date inside the receivers'
        // slots.
        m_LastInstrumentStatus = status;
        emit newInstrumentStatus(status);
    }
    else if (observer == &m_SearchResultObserver)
    {
        const auto result = snapshotOf<CInstrumentCatalog::sSearchResult>(pANot);
        qCDebug(lcEndpoint) << "l_NewSearchResult";
        // A frequency of 3.5e9 with a deviation of 0.02 is traced as "Frequency: 3.5e+09 | StdDev
        // 0.02"; six digits hide the rounding of the float deviation.
        qCDebug(lcEndpoint).noquote() << QStringLiteral("Frequency: ") + number(result.Frequency) + QStringLiteral(" | ")
                                             + QStringLiteral("StdDev ") + number(static_cast<double>(result.StdDev))
                                             + QLatin1Char('\n');
        emit newSearchResult(result);
    }
    else if (observer == &m_MeasurementResultsObserver)
    {
        const auto results = snapshotOf<CInstrumentCatalog::sMeasurementResults>(pANot);
        qCDebug(lcEndpoint) << "l_NewMeasResults";
        qCDebug(lcEndpoint).noquote() << text(CInstrumentCatalog::MeasurementResultsToString(results));
        // Each set of results is passed on without being kept here, so a receiver that needs it
        // later must store it.
        emit newMeasResults(results);
    }
    else if (observer == &m_NormalizationResultObserver)
    {
        const auto normalization = snapshotOf<CInstrumentCatalog::sNormalization>(pANot);
        qCDebug(lcEndpoint) << "l_NewNormalization";
        qCDebug(lcEndpoint).noquote() << text(CInstrumentCatalog::NormalizationToString(normalization));
        emit newNormalization(normalization);
    }
    else if (observer == &m_ErrorObserver)
    {
        const auto error = snapshotOf<CInstrumentCatalog::sError>(pANot);
        qCDebug(lcEndpoint) << "l_NewError";
        // Code, message and source go into one trace line. This branch leaves the stored
        // instrument state as it is and sends no stop, so reacting to the error is up to the
        // receivers of newError.
        qCDebug(lcEndpoint).noquote() << QStringLiteral("Error ") + QString::number(error.Code) + QStringLiteral(" : ")
                                             + text(error.Message) + QStringLiteral(" | Source: ") + text(error.Location)
                                             + QLatin1Char('\n');
        emit newError(error);
    }
    else if (observer == &m_LogMessageObserver)
    {
        // The text is traced under this class's logging category and also sent on as a signal, so
        // a receiver that logs it again produces a second entry.
        const auto message = snapshotOf<CInstrumentCatalog::sLogMessage>(pANot);
        qCDebug(lcEndpoint) << "l_NewLogMessage";
        qCDebug(lcEndpoint).noquote() << text(CInstrumentCatalog::LogMessageToString(message));
        emit newLogMessage(message);
    }
}
