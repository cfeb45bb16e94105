/*
 * Holds what the connection page shows and edits, between the supervisor on one side and the user
 * preferences on the other. The supervisor's signals refill the instrument list and then recompute
 * the default and active rows, in that order, since the rows refer to the new list. restore()
 * brings the stored selections in and apply() takes them out; the setters in between only store a
 * value and notify when it changed. Connecting and disconnecting are mere requests to the
 * supervisor, and the active row follows when the instrument reports.
 */
#include "CConnectionPageViewModel.h"

#include "CApplication.h"
#include "CServices.h"
#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"

#include <QLoggingCategory>
#include <QQmlEngine>
#include <QSerialPortInfo>

#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcConnectionPageViewModel, "KVBGUI.ViewModel.CConnectionPageViewModel")

CConnectionPageViewModel::SerialPortProvider& serialPortProvider()
{
    // Created empty on first use and shared by all pages. It is returned by reference so that
    // setSerialPortProvider() can replace it in place.
    static CConnectionPageViewModel::SerialPortProvider provider;
    return provider;
}

CUserPreferences* userPreferences()
{
    return CApplication::instance()->Services()->Preferences()->UserPreferences();
}

// Kept as text because restore() looks up the stored rate by exact string; the position is the
// combo box index, so "9600" is 6.
const QStringList kBaudrates = {"110",   "300",   "600",   "1200",   "2400",   "4800",   "9600",  "14400",
                                "19200", "38400", "57600", "115200", "230400", "460800", "921600"};

} // namespace

CConnectionPageViewModel::CConnectionPageViewModel(CInstrumentSupervisor* supervisor, QObject* parent)
    : CPageViewModel(parent)
    , m_Supervisor(supervisor)
    , m_ConnectedInstruments(new CInstrumentsList(this))
    , m_Baudrates(kBaudrates)
{
    Q_ASSERT(m_Supervisor != nullptr);
    m_Name = QStringLiteral("Connection");
    // The list is a child of this object and is deleted with it; the QML engine must not collect
    // it.
    QQmlEngine::setObjectOwnership(m_ConnectedInstruments, QQmlEngine::CppOwnership);
    // Read once: a port plugged in later is listed when the page is opened again.
    setSerialPortNames(availableSerialPorts());
    m_Connections << connect(m_Supervisor, &CInstrumentSupervisor::newInstrumentList, this,
                             &CConnectionPageViewModel::onNewInstrumentList)
                  << connect(m_Supervisor->Instrument(), &CInstrument::newInstrumentInformation, this,
                             &CConnectionPageViewModel::onNewInstrumentInformation);
    // The signals report only later changes, so the present state is fetched once by hand.
    onNewInstrumentList(m_Supervisor->ConnectedInstruments());
    setInstrumentInfo(m_Supervisor->Instrument()->InstrumentProperties());
    // Has to follow setSerialPortNames(), because the port index is looked up in that list.
    restore();
    qCDebug(lcConnectionPageViewModel) << "CConnectionPageViewModel()";
}

// Only this page's own connections go: the supervisor's other receivers (the main view-model's
// first-connection hook) stay connected.
CConnectionPageViewModel::~CConnectionPageViewModel()
{
    for (const QMetaObject::Connection& connection : qAsConst(m_Connections))
        disconnect(connection);
    qCDebug(lcConnectionPageViewModel) << "~CConnectionPageViewModel()";
}

QString CConnectionPageViewModel::helpName() const
{
    return QStringLiteral("connection");
}

void CConnectionPageViewModel::setSerialPortNames(const QStringList& names)
{
    if (m_SerialPortNames == names)
        return;
    m_SerialPortNames = names;
    emit SerialPortNamesChanged(names);
}

// The text and the index are independent: neither setter touches the other, and restore() sets
// both. apply() reads the text for the rate and the port, but the index for the default
// instrument.
void CConnectionPageViewModel::setSelectedBaudrate(const QString& baudrate)
{
    if (m_SelectedBaudrate == baudrate)
        return;
    m_SelectedBaudrate = baudrate;
    emit SelectedBaudrateChanged(baudrate);
}

void CConnectionPageViewModel::setSelectedSerialPortName(const QString& name)
{
    if (m_SelectedSerialPortName == name)
        return;
    m_SelectedSerialPortName = name;
    emit SelectedSerialPortNameChanged(name);
}

void CConnectionPageViewModel::setSelectedBaudrateIndex(int index)
{
    if (m_SelectedBaudrateIndex == index)
        return;
    m_SelectedBaudrateIndex = index;
    emit SelectedBaudrateIndexChanged(index);
}

void CConnectionPageViewModel::setSelectedSerialPortNameIndex(int index)
{
    if (m_SelectedSerialPortNameIndex == index)
        return;
    m_SelectedSerialPortNameIndex = index;
    emit SelectedSerialPortNameIndexChanged(index);
}

void CConnectionPageViewModel::setSelectedDefaultInstrumentIndex(int index)
{
    if (m_SelectedDefaultInstrumentIndex == index)
        return;
    m_SelectedDefaultInstrumentIndex = index;
    emit SelectedDefaultInstrumentIndexChanged(index);
}

// Sets only the row shown as connected; setActiveInstrument() is what asks for a connection.
void CConnectionPageViewModel::setActiveInstrumentIndex(int index)
{
    if (m_ActiveInstrumentIndex == index)
        return;
    m_ActiveInstrumentIndex = index;
    emit ActiveInstrumentIndexChanged(index);
}

void CConnectionPageViewModel::setInstrumentInfo(CInstrumentProperties* info)
{
    if (m_InstrumentInfo == info)
        return;
    m_InstrumentInfo = info;
    emit InstrumentInfoChanged(info);
}

void CConnectionPageViewModel::apply()
{
    // With no port listed the combo box has nothing to choose (and writes an empty text): the
    // stored port is kept.
    CUserPreferences* prefs = userPreferences();
    const bool keepStoredPort = m_SerialPortNames.isEmpty() || m_SelectedSerialPortName.isEmpty();
    const QString port = keepStoredPort ? prefs->SerialPort() : m_SelectedSerialPortName;
    bool ok = false;
    // " 9600 " gives 9600, while text that is no decimal integer gives 0, which then goes to both
    // the supervisor and the preferences.
    int baudrate = m_SelectedBaudrate.trimmed().toInt(&ok, 10);
    if (!ok)
        baudrate = 0;
    m_Supervisor->setSerialPortSettings(port, baudrate);
    prefs->setBaudrate(baudrate);
    prefs->setSerialPort(port);
    const QList<CConnectedInstrument>* instruments = m_Supervisor->ConnectedInstruments();
    const int index = m_SelectedDefaultInstrumentIndex;
    // The resource is stored rather than the row, since rows change with each new list. With three
    // instruments rows 0 to 2 are valid; any other, -1 included, stores an empty resource.
    prefs->setDefaultInstrument(index >= 0 && index < instruments->size() ? instruments->at(index).resource() : QString());
    saveUserSettings(lcConnectionPageViewModel(), tr("Instrument settings saved."),
                     tr("Instrument settings could not be saved."));
}

void CConnectionPageViewModel::restore()
{
    const CUserPreferences* prefs = userPreferences();
    setSelectedBaudrate(QString::number(prefs->Baudrate()));
    setSelectedSerialPortName(prefs->SerialPort());
    // indexOf() gives -1 for a rate that is not listed, which becomes row 0. A stored 12345
    // therefore selects the first row, while the selected text remains "12345".
    setSelectedBaudrateIndex(std::max(0, m_Baudrates.indexOf(m_SelectedBaudrate)));
    int portIndex = 0;
    for (int i = 0; i < m_SerialPortNames.size(); ++i)
    {
        // Case is ignored, so a stored "com3" finds "COM3". Without a match, or with no ports at
        // all, the index is 0 and the text keeps the stored name.
        if (m_SerialPortNames.at(i).compare(m_SelectedSerialPortName, Qt::CaseInsensitive) == 0)
        {
            portIndex = i;
            break;
        }
    }
    setSelectedSerialPortNameIndex(portIndex);
    updateDefaultInstrumentIndex();
}

void CConnectionPageViewModel::setActiveInstrument(int index)
{
    const QList<CConnectedInstrument>* instruments = m_Supervisor->ConnectedInstruments();
    // The row comes from QML and may no longer fit the supervisor's current list.
    if (index < 0 || index >= instruments->size())
        return;
    // The active row is not set here: it changes once newInstrumentInformation shows that the
    // connection stands.
    m_Supervisor->setActiveInstrument(instruments->at(index).resource());
    qCInfo(lcConnectionPageViewModel).noquote() << tr("Connecting to selected instrument.");
}

void CConnectionPageViewModel::clearActiveInstrument()
{
    m_Supervisor->clearActiveInstrument();
    qCInfo(lcConnectionPageViewModel).noquote() << tr("Disconnecting active instrument.");
}

CConnectionPageViewModel::SerialPortProvider CConnectionPageViewModel::setSerialPortProvider(SerialPortProvider provider)
{
    // Returning the old provider lets the caller put it back afterwards. A page that is already
    // open keeps the ports it read at construction.
    return std::exchange(serialPortProvider(), std::move(provider));
}

QStringList CConnectionPageViewModel::availableSerialPorts()
{
    // Works on a copy, so a provider that installs another one while it runs is not destroyed
    // during its own call.
    const SerialPortProvider provider = serialPortProvider();
    // An empty std::function must not be called, as that throws; it means the machine's ports are
    // wanted.
    if (provider)
        return provider();
    QStringList names;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        names.append(port.portName());
    return names;
}

void CConnectionPageViewModel::onNewInstrumentList(QList<CConnectedInstrument>* instruments)
{
    // The reset list has no entries for a moment, and a combo box bound to the index loses its
    // entry then: the index goes with it and comes back below, so the box shows it again.
    setSelectedDefaultInstrumentIndex(-1);
    // The rows are computed on the supervisor's list but shown on this one, so the entries are
    // added in the supervisor's order. A null list leaves it empty.
    m_ConnectedInstruments->clear();
    if (instruments != nullptr)
    {
        for (const CConnectedInstrument& instrument : qAsConst(*instruments))
            m_ConnectedInstruments->addInstrument(instrument);
    }
    updateDefaultInstrumentIndex();
    updateActiveInstrumentIndex();
}

void CConnectionPageViewModel::onNewInstrumentInformation()
{
    updateActiveInstrumentIndex();
}

void CConnectionPageViewModel::updateDefaultInstrumentIndex()
{
    int index = -1;
    // The supervisor returns an instrument, not a row, so its row is searched for by resource; the
    // first match counts. -1 remains if there is no default instrument or it is not listed.
    const std::optional<CConnectedInstrument> found = m_Supervisor->findDefaultInstrument();
    if (found)
    {
        const QList<CConnectedInstrument>* instruments = m_Supervisor->ConnectedInstruments();
        for (int i = 0; i < instruments->size(); ++i)
        {
            if (instruments->at(i).matchesResource(found->resource()))
            {
                index = i;
                break;
            }
        }
    }
    setSelectedDefaultInstrumentIndex(index);
}

void CConnectionPageViewModel::updateActiveInstrumentIndex()
{
    int index = -1;
    const QString active = m_Supervisor->activeInstrumentResource();
    // Shown connected only once the instrument side has connected it: not while it connects,
    // nor after a failed connection, nor while a lost connection waits for the unit to answer.
    const VQL::CInstrumentCatalog::sInstrumentInformation& information =
        m_Supervisor->Instrument()->instrumentInformation();
    // Both tests are needed: after a switch from A to B the information may still describe A,
    // whose resource differs from the active one, so no row is shown until B reports.
    const bool connected = information.Type != VQL::CInstrumentCatalog::kNoInstrument &&
                           QString::fromStdString(information.Connection.Resource) == active;
    const QList<CConnectedInstrument>* instruments = m_Supervisor->ConnectedInstruments();
    // When not connected, the loop ends before its first pass and the index stays -1.
    for (int i = 0; i < instruments->size() && connected; ++i)
    {
        // An empty active resource could equal an empty one in the information, so it is ruled out
        // separately.
        if (!active.isEmpty() && instruments->at(i).matchesResource(active))
            index = i;
    }
    setActiveInstrumentIndex(index);
    // Done whether connected or not; the setter notifies only if the supervisor's instrument now
    // has another properties object.
    setInstrumentInfo(m_Supervisor->Instrument()->InstrumentProperties());
}
