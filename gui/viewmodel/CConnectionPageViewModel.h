#pragma once

#include "CInstrumentsList.h"
#include "CPageViewModel.h"
#include "instrument/CInstrumentProperties.h"
#include "instrument/CInstrumentSupervisor.h"

#include <QStringList>

#include <functional>

// View-model of the instrument-selection page: the supervisor's instrument list, connecting and
// disconnecting, the default instrument and the serial-port selections, which reach the user
// preferences and the instrument side only through apply(). GUI thread only.
class CConnectionPageViewModel : public CPageViewModel
{
    Q_OBJECT
    Q_PROPERTY(QStringList SerialPortNames READ SerialPortNames WRITE setSerialPortNames NOTIFY SerialPortNamesChanged)
    Q_PROPERTY(QStringList Baudrates READ Baudrates CONSTANT)
    Q_PROPERTY(QString SelectedBaudrate READ SelectedBaudrate WRITE setSelectedBaudrate NOTIFY SelectedBaudrateChanged)
    Q_PROPERTY(QString SelectedSerialPortName READ SelectedSerialPortName WRITE setSelectedSerialPortName NOTIFY SelectedSerialPortNameChanged)
    Q_PROPERTY(int SelectedBaudrateIndex READ SelectedBaudrateIndex WRITE setSelectedBaudrateIndex NOTIFY SelectedBaudrateIndexChanged)
    Q_PROPERTY(int SelectedSerialPortNameIndex READ SelectedSerialPortNameIndex WRITE setSelectedSerialPortNameIndex NOTIFY SelectedSerialPortNameIndexChanged)
    Q_PROPERTY(int SelectedDefaultInstrumentIndex READ SelectedDefaultInstrumentIndex WRITE setSelectedDefaultInstrumentIndex NOTIFY SelectedDefaultInstrumentIndexChanged)
    Q_PROPERTY(CInstrumentsList* ConnectedInstruments READ ConnectedInstruments CONSTANT)
    Q_PROPERTY(int ActiveInstrumentIndex READ ActiveInstrumentIndex WRITE setActiveInstrumentIndex NOTIFY ActiveInstrumentIndexChanged)
    Q_PROPERTY(CInstrumentSupervisor* InstrumentSupervisor READ InstrumentSupervisor CONSTANT)
    Q_PROPERTY(CInstrumentProperties* InstrumentInfo READ InstrumentInfo WRITE setInstrumentInfo NOTIFY InstrumentInfoChanged)

public:
    // Lists the names of the machine's serial ports ("COM3", "ttyUSB0").
    using SerialPortProvider = std::function<QStringList()>;

    // The supervisor (not owned) must outlive the view-model.
    explicit CConnectionPageViewModel(CInstrumentSupervisor* supervisor, QObject* parent = nullptr);
    ~CConnectionPageViewModel() override;

    QString helpName() const override;

    QStringList SerialPortNames() const { return m_SerialPortNames; }
    void setSerialPortNames(const QStringList& names);
    QStringList Baudrates() const { return m_Baudrates; }
    QString SelectedBaudrate() const { return m_SelectedBaudrate; }
    void setSelectedBaudrate(const QString& baudrate);
    QString SelectedSerialPortName() const { return m_SelectedSerialPortName; }
    void setSelectedSerialPortName(const QString& name);
    int SelectedBaudrateIndex() const { return m_SelectedBaudrateIndex; }
    void setSelectedBaudrateIndex(int index);
    int SelectedSerialPortNameIndex() const { return m_SelectedSerialPortNameIndex; }
    void setSelectedSerialPortNameIndex(int index);
    int SelectedDefaultInstrumentIndex() const { return m_SelectedDefaultInstrumentIndex; }
    void setSelectedDefaultInstrumentIndex(int index);
    CInstrumentsList* ConnectedInstruments() const { return m_ConnectedInstruments; }
    int ActiveInstrumentIndex() const { return m_ActiveInstrumentIndex; }
    void setActiveInstrumentIndex(int index);
    CInstrumentSupervisor* InstrumentSupervisor() const { return m_Supervisor; }
    CInstrumentProperties* InstrumentInfo() const { return m_InstrumentInfo; }
    void setInstrumentInfo(CInstrumentProperties* info);

    // Stores the selections in the user preferences and hands the serial settings to the
    // supervisor.
    Q_INVOKABLE void apply();
    // Re-reads the selections from the user preferences.
    Q_INVOKABLE void restore();
    // Connects the listed instrument at that row; other rows are ignored.
    Q_INVOKABLE void setActiveInstrument(int index);
    Q_INVOKABLE void clearActiveInstrument();

    // The serial ports the pages list from now on (tests); the previous provider is returned.
    // An empty provider restores the machine's ports.
    static SerialPortProvider setSerialPortProvider(SerialPortProvider provider);
    // The names of the machine's serial ports through the installed provider.
    static QStringList availableSerialPorts();

public slots:
    void onNewInstrumentList(QList<CConnectedInstrument>* instruments);
    void onNewInstrumentInformation();

signals:
    void SerialPortNamesChanged(const QStringList& names);
    void SelectedBaudrateChanged(const QString& baudrate);
    void SelectedSerialPortNameChanged(const QString& name);
    void SelectedBaudrateIndexChanged(int index);
    void SelectedSerialPortNameIndexChanged(int index);
    void SelectedDefaultInstrumentIndexChanged(int index);
    void ActiveInstrumentIndexChanged(int index);
    void InstrumentInfoChanged(CInstrumentProperties* info);

private:
    void updateDefaultInstrumentIndex();
    void updateActiveInstrumentIndex();

    CInstrumentSupervisor* const m_Supervisor;
    CInstrumentsList* const m_ConnectedInstruments;
    QStringList m_SerialPortNames;
    const QStringList m_Baudrates;
    QString m_SelectedBaudrate;
    QString m_SelectedSerialPortName;
    int m_SelectedBaudrateIndex = 0;
    int m_SelectedSerialPortNameIndex = 0;
    int m_SelectedDefaultInstrumentIndex = -1;
    int m_ActiveInstrumentIndex = -1;
    CInstrumentProperties* m_InstrumentInfo = nullptr;
    QVector<QMetaObject::Connection> m_Connections;
};
