#include "CConnectionPageViewModel.h"

CConnectionPageViewModel::CConnectionPageViewModel(CInstrumentSupervisor* supervisor, QObject* parent)
    : CPageViewModel(parent)
    , m_Supervisor(supervisor)
    , m_ConnectedInstruments(new CInstrumentsList(this))
{
    m_Name = QStringLiteral("Connection");
}

CConnectionPageViewModel::~CConnectionPageViewModel() = default;

QString CConnectionPageViewModel::helpName() const
{
    return QStringLiteral("connection");
}

void CConnectionPageViewModel::setSerialPortNames(const QStringList&) {}
void CConnectionPageViewModel::setSelectedBaudrate(const QString&) {}
void CConnectionPageViewModel::setSelectedSerialPortName(const QString&) {}
void CConnectionPageViewModel::setSelectedBaudrateIndex(int) {}
void CConnectionPageViewModel::setSelectedSerialPortNameIndex(int) {}
void CConnectionPageViewModel::setSelectedDefaultInstrumentIndex(int) {}
void CConnectionPageViewModel::setActiveInstrumentIndex(int) {}
void CConnectionPageViewModel::setInstrumentInfo(CInstrumentProperties*) {}
void CConnectionPageViewModel::apply() {}
void CConnectionPageViewModel::restore() {}
void CConnectionPageViewModel::setActiveInstrument(int) {}
void CConnectionPageViewModel::clearActiveInstrument() {}
CConnectionPageViewModel::SerialPortProvider CConnectionPageViewModel::setSerialPortProvider(SerialPortProvider) { return {}; }
QStringList CConnectionPageViewModel::availableSerialPorts() { return {}; }
void CConnectionPageViewModel::onNewInstrumentList(QList<CConnectedInstrument>*) {}
void CConnectionPageViewModel::onNewInstrumentInformation() {}
