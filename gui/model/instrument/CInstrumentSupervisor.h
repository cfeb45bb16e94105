#pragma once

#include "instrument/CConnectedInstrument.h"
#include "instrument/CGUICatalogInterfaceManager.h"
#include "instrument/CInstrument.h"

#include <CInstrumentCatalog.h>

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// The user interface's side of the instrument connection: owns the catalog endpoint and the one
// CInstrument, keeps the list of reachable instruments, connects the instrument the user
// chooses, connects the user's default instrument by itself when it appears, disconnects an
// active instrument that vanishes (and connects it again when it is back), routes the instrument side's log records into the Qt log and
// offers the start-up hooks that join the catalog. QML context property "InstrumentSupervisor".
// GUI thread only.
class CInstrumentSupervisor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<CConnectedInstrument>* ConnectedInstruments READ ConnectedInstruments CONSTANT)
    Q_PROPERTY(bool HasActiveInstrument READ HasActiveInstrument WRITE setHasActiveInstrument NOTIFY HasActiveInstrumentChanged)
    Q_PROPERTY(CInstrument* Instrument READ Instrument CONSTANT)

public:
    // The catalog must outlive the supervisor.
    explicit CInstrumentSupervisor(VQL::CInstrumentCatalog& catalog, QObject* parent = nullptr);
    ~CInstrumentSupervisor() override;

    // The reachable instruments of the last list, in the instrument side's order. The list
    // object stays the same for the supervisor's life.
    QList<CConnectedInstrument>* ConnectedInstruments() { return m_ConnectedInstruments; }
    const QList<CConnectedInstrument>* ConnectedInstruments() const { return m_ConnectedInstruments; }
    // Whether this supervisor asked for a connection (not whether it succeeded).
    bool HasActiveInstrument() const { return m_HasActiveInstrument; }
    void setHasActiveInstrument(bool active);
    CInstrument* Instrument() { return &m_Instrument; }
    CGUICatalogInterfaceManager* endpoint() { return &m_Endpoint; }

    // Connects the listed instrument with that resource (case-sensitive); a resource not in the
    // list leaves no instrument active (and a warning).
    Q_INVOKABLE void setActiveInstrument(const QString& resource);
    // Asks the instrument side to disconnect, whatever is active.
    Q_INVOKABLE void clearActiveInstrument();
    // The first listed instrument whose resource is the user preference DefaultInstrument.
    std::optional<CConnectedInstrument> findDefaultInstrument() const;
    // The resource of the instrument connected through this supervisor; empty when none.
    Q_INVOKABLE QString activeInstrumentResource() const { return m_ActiveResource; }
    // The serial port offered to the instrument side, with the fixed framing of the endpoint.
    Q_INVOKABLE void setSerialPortSettings(const QString& portName, int baudrate);

    // ---- start-up hooks, in this order, before the instrument side subscribes ----
    // Writes the user interface's controls (the serial settings taken from the user preferences
    // SerialPort and Baudrate) and reads the instrument side's variables.
    void sync();
    void subscribe();
    void operate();

signals:
    void HasActiveInstrumentChanged(bool active);
    void newInstrumentList(QList<CConnectedInstrument>* instruments);
    void firstConnectionWithDefaultInstrument();

public slots:
    void onNewInstrumentList(VQL::CInstrumentCatalog::tInstrumentList instrumentList);
    void onNewLogMessage(VQL::CInstrumentCatalog::sLogMessage logMessage);

private:
    void l_Disconnect();

    QList<CConnectedInstrument>* m_ConnectedInstruments;
    bool m_HasActiveInstrument = false;
    CGUICatalogInterfaceManager m_Endpoint;
    CInstrument m_Instrument;
    std::vector<VQL::CInstrumentCatalog::sInstrumentConnection> m_Connections;
    QString m_ActiveResource;
    // The active instrument that vanished from the list (not disconnected by the user): it is
    // connected again when a later list holds it. Empty for none.
    QString m_VanishedResource;
    // Set until the first instrument list is handled (one supervisor per process).
    bool m_FirstList = true;
    QMetaObject::Connection m_ListConnection;
    QMetaObject::Connection m_LogConnection;
};

Q_DECLARE_METATYPE(QList<CConnectedInstrument>*)
