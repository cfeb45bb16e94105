#pragma once

#include "CAsyncDynamicNotifier.h"
#include "CAsyncSnaphsotNotifier.h"
#include "CControl.h"
#include "CInstrumentCatalog.h"
#include "CObserver.h"
#include "instrument/CatalogMetaTypes.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <unordered_set>
#include <vector>

// The user interface's only door to the instrument side: holds the controls and observers on the
// instrument catalog, writes the user interface's commands into its four command variables and
// turns every catalog notification into a typed signal delivered in the GUI thread. Everything
// runs in the GUI thread except the hand-off of a notification, which runs in the writer's thread
// and only queues it. Frequencies in MHz.
class CGUICatalogInterfaceManager : public QObject
{
    Q_OBJECT

public:
    using CAsyncNotification = VQL::InstrumentCatalogInterface::CAsyncNotification;
    using CInstrumentCatalog = VQL::CInstrumentCatalog;

    // Binds to the catalog, which must outlive this object and every notification still queued.
    explicit CGUICatalogInterfaceManager(CInstrumentCatalog& catalog, QObject* parent = nullptr);
    ~CGUICatalogInterfaceManager() override;

    // ---- start-up, in this order, before the instrument side subscribes ----
    // Writes the held connection, serial settings and instrument state to their controls.
    void syncControls();
    // Copies the manager's current values into the last-known copies; emits nothing.
    void syncObservers();
    // Subscribes the observers: list, information, configuration, probe-array information and
    // remote-box trigger with the dynamic notifier, the others with the snapshot notifier.
    void subscribe();

    // ---- commands (each ends in one write of a control) ----
    // Connects the instrument; the empty connection {"", "", 0} asks for a disconnect.
    void l_SetCurrentInstrument(CInstrumentCatalog::sInstrumentConnection connection);
    // Offers the serial port with 8 data bits, no parity, one stop bit, no handshake.
    void setSerialPortSettings(const QString& port, qint32 baudrate);
    // A field search in [fmin, fmax] MHz.
    void search(double fmin, double fmax);
    // Measures the whole probe array in [fmin, fmax] MHz, averaging that many acquisitions.
    void measureProbeArray(bool continuous, double fmin, double fmax, quint32 averaging);
    // Measures one probe.
    void measureSingleProbe(bool continuous, quint8 probe, double fmin, double fmax, quint32 averaging);
    // Idle, keeping the rest of the last command.
    void stop();
    // Asks for the stored corrections; they arrive as newNormalization.
    void readNormalization();
    // Sends one correction per probe (MHz as the instrument side expects them) to the working
    // copy (toRAM) or to the probe array's memory.
    void writeNormalization(bool toRAM, std::vector<double> corrections);

    // ---- what was last written and last seen (for the owner and the tests) ----
    CInstrumentCatalog::sInstrumentConnection currentConnection() const;
    CInstrumentCatalog::sKVB5130SerialPortSettings serialSettings() const;
    CInstrumentCatalog::sInstrumentState instrumentState() const;
    CInstrumentCatalog::tInstrumentList lastInstrumentList() const;
    CInstrumentCatalog::sInstrumentInformation lastInstrumentInformation() const;
    CInstrumentCatalog::sInstrumentConfiguration lastInstrumentConfiguration() const;
    CInstrumentCatalog::sProbeArrayInformation lastProbeArrayInformation() const;
    CInstrumentCatalog::sProbeArrayAngle lastProbeArrayAngle() const;
    CInstrumentCatalog::sInstrumentStatus lastInstrumentStatus() const;

signals:
    // Hand-off only: emitted in the writer's thread, received queued in the GUI thread.
    void signalNewAsyncNotification(VQL::InstrumentCatalogInterface::CAsyncNotification* pANot);
    void newInstrumentList(VQL::CInstrumentCatalog::tInstrumentList instrList);
    void newInstrumentInfo(VQL::CInstrumentCatalog::sInstrumentInformation instrInfo);
    void newInstrumentConf(VQL::CInstrumentCatalog::sInstrumentConfiguration instrConf);
    void newPAInfo(VQL::CInstrumentCatalog::sProbeArrayInformation PAInfo);
    void newPAAngle(VQL::CInstrumentCatalog::sProbeArrayAngle newPAAngle);
    void newInstrumentStatus(VQL::CInstrumentCatalog::sInstrumentStatus instrumentStatus);
    void newRemoteBoxTrigger(VQL::CInstrumentCatalog::eRemoteBoxTrigger trigger);
    void newSearchResult(VQL::CInstrumentCatalog::sSearchResult searchRes);
    void newMeasResults(VQL::CInstrumentCatalog::sMeasurementResults measRes);
    void newNormalization(VQL::CInstrumentCatalog::sNormalization normalization);
    void newError(VQL::CInstrumentCatalog::sError error);
    void newLogMessage(VQL::CInstrumentCatalog::sLogMessage logMessage);

public slots:
    // Dispatches one notification to its typed signal and deletes it on every path.
    void onNewAsyncNotification(VQL::InstrumentCatalogInterface::CAsyncNotification* pANot);

private:
    void l_SetInstrumentState();
    void l_Dispatch(CAsyncNotification* pANot);
    void l_HandOff(CAsyncNotification* pANot);

    template <typename T>
    using CObserver = VQL::InstrumentCatalogInterface::CObserver<T>;
    template <typename T>
    using CControl = VQL::InstrumentCatalogInterface::CControl<T>;

    CObserver<CInstrumentCatalog::tInstrumentList> m_InstrumentListObserver;
    CControl<CInstrumentCatalog::sInstrumentConnection> m_InstrumentCurrentControl;
    CControl<CInstrumentCatalog::sKVB5130SerialPortSettings> m_SerialSettingsControl;
    CObserver<CInstrumentCatalog::sInstrumentInformation> m_InstrumentInformationObserver;
    CObserver<CInstrumentCatalog::sInstrumentConfiguration> m_InstrumentConfigurationObserver;
    CObserver<CInstrumentCatalog::sProbeArrayInformation> m_PAInformationObserver;
    CObserver<CInstrumentCatalog::sProbeArrayAngle> m_PAAngleObserver;
    CControl<CInstrumentCatalog::sInstrumentState> m_InstrumentStateControl;
    CObserver<CInstrumentCatalog::sInstrumentStatus> m_InstrumentStatusObserver;
    CObserver<CInstrumentCatalog::eRemoteBoxTrigger> m_RemoteBoxTriggerObserver;
    CObserver<CInstrumentCatalog::sSearchResult> m_SearchResultObserver;
    CObserver<CInstrumentCatalog::sMeasurementResults> m_MeasurementResultsObserver;
    CControl<CInstrumentCatalog::sNormalization> m_NormalizationRequestControl;
    CObserver<CInstrumentCatalog::sNormalization> m_NormalizationResultObserver;
    CObserver<CInstrumentCatalog::sError> m_ErrorObserver;
    CObserver<CInstrumentCatalog::sLogMessage> m_LogMessageObserver;

    VQL::InstrumentCatalogInterface::CAsyncDynamicNotifier m_DynamicNotifier;
    VQL::InstrumentCatalogInterface::CAsyncSnaphsotNotifier m_SnapshotNotifier;

    CInstrumentCatalog::sInstrumentConnection m_CurrentConnection;
    CInstrumentCatalog::sKVB5130SerialPortSettings m_SerialSettings;
    CInstrumentCatalog::sInstrumentState m_InstrumentState;

    CInstrumentCatalog::tInstrumentList m_LastInstrumentList;
    CInstrumentCatalog::sInstrumentInformation m_LastInstrumentInformation;
    CInstrumentCatalog::sInstrumentConfiguration m_LastInstrumentConfiguration;
    CInstrumentCatalog::sProbeArrayInformation m_LastPAInformation;
    CInstrumentCatalog::sProbeArrayAngle m_LastPAAngle;
    CInstrumentCatalog::sInstrumentStatus m_LastInstrumentStatus;

    // Notifications handed off and not dispatched yet; the destructor frees what the event
    // queue still holds (Qt drops queued calls to a destroyed receiver).
    QMutex m_PendingMutex;
    std::unordered_set<CAsyncNotification*> m_Pending;
};
