/*
 * Sits between the catalog interface manager and the user interface as the model of one
 * instrument. Commands go straight through to the endpoint; replies come back later through the
 * onNew... slots, which convert the catalog structures into properties and result objects and then
 * emit this class's own signals. The main unit and probe array descriptions are kept, so that
 * newInstrumentInformation can carry both whichever of them changed. The probe array slot reads
 * what the main unit slot stored, so main unit information has to be handled first. Measurements
 * are stamped with the angle last given to setAngle().
 */
#include "instrument/CInstrument.h"

#include "instrument/CGUICatalogInterfaceManager.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CProbeResult.h"

#include <QApplication>
#include <QDate>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

// Two categories, so that log filters can tell an instrument bound to an endpoint from one built
// without it.
Q_LOGGING_CATEGORY(lcInstrument, "KVBGUI.Model.Instrument.CInstrument")
Q_LOGGING_CATEGORY(lcInstrumentEmpty, "KVBGUI.Model.Instrument.CInstrument empty")

namespace {

// The "-" returned for every other type is more than display text: onNewPAInfo() compares the
// stored model with it to decide that no main unit is present.
QString mainUnitModel(VQL::CInstrumentCatalog::eInstrumentType type)
{
    switch (type)
    {
    case VQL::CInstrumentCatalog::kKVB5130:
        return QStringLiteral("KVB5130");
    case VQL::CInstrumentCatalog::kRQ7310:
        return QStringLiteral("RQ7310");
    default:
        return QStringLiteral("-");
    }
}

// Here "-" is for display only; whether a probe array is present is judged from the stored type in
// onNewPAInfo().
QString probeArrayModel(VQL::CInstrumentCatalog::eProbeArrayType type)
{
    switch (type)
    {
    case VQL::CInstrumentCatalog::kKVB5138:
        return QStringLiteral("KVB5138");
    case VQL::CInstrumentCatalog::kKVB8230:
        return QStringLiteral("KVB8230");
    case VQL::CInstrumentCatalog::kKVB8330:
        return QStringLiteral("KVB8330");
    default:
        return QStringLiteral("-");
    }
}

} // namespace

// The angle starts as NaN, meaning not known yet, and stays so until setAngle() is called. A null
// endpoint is accepted: the object then has no connections and its commands do nothing.
CInstrument::CInstrument(CGUICatalogInterfaceManager* endpoint, QObject* parent)
    : QObject(parent),
      m_Angle(std::numeric_limits<double>::quiet_NaN()),
      m_InstrumentProperties(new CInstrumentProperties(this)),
      m_Endpoint(endpoint),
      m_Category(&lcInstrument)
{
    qCDebug(l_Category()) << "CInstrument()";
    // Qt must know the catalog types before a signal carrying them can cross a queued connection,
    // so this comes before any connect.
    registerCatalogMetaTypes();
    if (m_Endpoint == nullptr)
        return;
    // The handles are kept for the destructor. newPAAngle is not among these signals, so an angle
    // reported by the instrument does not reach m_Angle from here; the owner has to pass it to
    // setAngle().
    m_Connections << connect(m_Endpoint, &CGUICatalogInterfaceManager::newInstrumentInfo, this, &CInstrument::onNewInstrumentInfo)
                  << connect(m_Endpoint, &CGUICatalogInterfaceManager::newInstrumentConf, this, &CInstrument::onNewInstrumentConf)
                  << connect(m_Endpoint, &CGUICatalogInterfaceManager::newInstrumentStatus, this, &CInstrument::onNewInstrumentStatus)
                  << connect(m_Endpoint, &CGUICatalogInterfaceManager::newError, this, &CInstrument::onNewError)
                  << connect(m_Endpoint, &CGUICatalogInterfaceManager::newRemoteBoxTrigger, this, &CInstrument::onNewRemoteBoxTrigger)
                  << connect(m_Endpoint, &CGUICatalogInterfaceManager::newSearchResult, this, &CInstrument::onNewSearchResult)
                  << connect(m_Endpoint, &CGUICatalogInterfaceManager::newMeasResults, this, &CInstrument::onNewMeasResults)
                  << connect(m_Endpoint, &CGUICatalogInterfaceManager::newNormalization, this, &CInstrument::onNewNormalization)
                  << connect(m_Endpoint, &CGUICatalogInterfaceManager::newPAInfo, this, &CInstrument::onNewPAInfo);
}

CInstrument::CInstrument(QObject* parent)
    : QObject(parent),
      m_Angle(std::numeric_limits<double>::quiet_NaN()),
      m_InstrumentProperties(new CInstrumentProperties(this)),
      m_Category(&lcInstrumentEmpty)
{
    qCDebug(l_Category()) << "CInstrument()";
    registerCatalogMetaTypes();
}

CInstrument::~CInstrument()
{
    // Cut here rather than left to the QObject destructor, which runs only after this class's
    // members are gone.
    for (const QMetaObject::Connection& connection : qAsConst(m_Connections))
        disconnect(connection);
    l_ClearProbeProperties();
    qCDebug(l_Category()) << "~CInstrument()";
}

void CInstrument::setAngle(double degrees)
{
    // NaN compares unequal to everything, itself included, so the first real angle always passes
    // this test, and setting NaN emits the signal each time.
    if (m_Angle == degrees)
        return;
    m_Angle = degrees;
    emit AngleChanged(m_Angle);
}

void CInstrument::setStatus(StatusType status)
{
    if (m_Status == status)
        return;
    m_Status = status;
    emit StatusChanged(m_Status);
}

void CInstrument::setStatusString(const QString& text)
{
    if (m_StatusString == text)
        return;
    m_StatusString = text;
    emit StatusStringChanged(m_StatusString);
}

// ---- commands ----

void CInstrument::measureProbeArray(bool continuous, double fmin, double fmax, int averaging)
{
    // Without an endpoint, this and the other commands return silently; no error signal tells the
    // caller.
    if (m_Endpoint == nullptr)
        return;
    m_Endpoint->measureProbeArray(continuous, fmin, fmax, static_cast<quint32>(averaging));
}

void CInstrument::measureSingleProbe(bool continuous, int probe, double fmin, double fmax, int averaging)
{
    if (m_Endpoint == nullptr)
        return;
    // The probe number is narrowed to 8 bits and the averaging count becomes unsigned, so callers
    // must keep the probe within 0 to 255 and the count non-negative; a probe of 256 would arrive
    // as 0.
    m_Endpoint->measureSingleProbe(continuous, static_cast<quint8>(probe), fmin, fmax, static_cast<quint32>(averaging));
}

void CInstrument::search(double fmin, double fmax)
{
    if (m_Endpoint == nullptr)
        return;
    // Returns without a result; the outcome arrives later in onNewSearchResult().
    m_Endpoint->search(fmin, fmax);
}

void CInstrument::stop()
{
    if (m_Endpoint == nullptr)
        return;
    m_Endpoint->stop();
}

void CInstrument::readNormalization()
{
    if (m_Endpoint == nullptr)
        return;
    // The corrections come back through onNewNormalization().
    m_Endpoint->readNormalization();
}

void CInstrument::writeNormalization(bool toRAM, std::vector<double> corrections)
{
    if (m_Endpoint == nullptr)
        return;
    m_Endpoint->writeNormalization(toRAM, std::move(corrections));
}

// ---- instrument side ----

QDateTime CInstrument::parseCalibrationDate(const QString& text)
{
    const QDateTime invalid = CInstrumentProperties::invalidDate();
    // Exactly six characters are required, so an empty text or an eight-digit date ends as the
    // invalid date.
    if (text.size() != 6)
        return invalid;
    int digits[6];
    for (int i = 0; i < 6; ++i)
    {
        const QChar c = text.at(i);
        // Compared with the ASCII digits rather than tested with QChar::isDigit(), which also
        // accepts digits of other scripts and would make the subtraction below wrong.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return invalid;
        digits[i] = c.unicode() - '0';
    }
    // The main unit sends its calibration date as YYMMDD (the driver reads it so as well).
    // Built from the numbers rather than parsed with "yy", which would mean 19yy (and refuse
    // 29 February of 2000).
    const QDate date(2000 + digits[0] * 10 + digits[1], digits[2] * 10 + digits[3], digits[4] * 10 + digits[5]);
    // Catches impossible days and months. "240315" gives 15 March 2024 at local midnight, whereas
    // "230229" has only digits but names no real day and is refused.
    if (!date.isValid())
        return invalid;
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

// Also the way a disconnect shows up: the interface is then kInterfaceUnknown. The interface type
// and model stored here decide how the next onNewPAInfo() treats its data.
void CInstrument::onNewInstrumentInfo(VQL::CInstrumentCatalog::sInstrumentInformation info)
{
    m_InstrumentProperties->setCalibrationDate(parseCalibrationDate(QString::fromStdString(info.CalibrationDate)));
    m_InstrumentProperties->setMUDescription(QString::fromStdString(info.Description));
    m_InstrumentProperties->setId(QString::fromStdString(info.Connection.Resource));
    m_InstrumentProperties->setMUSerialNum(QString::fromStdString(info.SerialNumber));
    m_InstrumentProperties->setInstrumentType(info.Type);
    m_InstrumentProperties->setMUModel(mainUnitModel(info.Type));
    switch (info.Connection.Interface)
    {
    case VQL::CInstrumentCatalog::kInterfaceUnknown:
        m_InstrumentProperties->setMUInterfaceType(QStringLiteral("Unknown"));
        break;
    case VQL::CInstrumentCatalog::kInterfaceUSB:
        m_InstrumentProperties->setMUInterfaceType(QStringLiteral("USB"));
        break;
    case VQL::CInstrumentCatalog::kInterfaceEthernet:
        m_InstrumentProperties->setMUInterfaceType(QStringLiteral("Ethernet"));
        break;
    case VQL::CInstrumentCatalog::kInterfaceSerial:
        m_InstrumentProperties->setMUInterfaceType(QStringLiteral("Serial"));
        break;
    // An interface value not listed above leaves the previous interface text in place.
    default:
        break;
    }

    // Reads the text back from the properties, so it must follow the setters. A KVB5130 with
    // serial number 101 on USB is logged as "KVB5130-SN101 (USB)".
    if (info.Connection.Interface != VQL::CInstrumentCatalog::kInterfaceUnknown)
        qCInfo(l_Category()).noquote() << QStringLiteral("Instrument information received: %1-SN%2 (%3)")
                                              .arg(m_InstrumentProperties->MUModel(),
                                                   m_InstrumentProperties->MUSerialNum(),
                                                   m_InstrumentProperties->MUInterfaceType());
    else
        qCWarning(l_Category()).noquote() << "No main unit instrument information available. Main unit disconnected.";

    // Moved only after the last read of info. The signal pairs the new main unit data with the
    // probe array data held from the last onNewPAInfo() call.
    m_InstrumentInformation = std::move(info);
    emit newInstrumentInformation(m_InstrumentInformation, m_ProbeArrayInformation);
}

void CInstrument::onNewInstrumentConf(VQL::CInstrumentCatalog::sInstrumentConfiguration configuration)
{
    m_InstrumentProperties->setAcquisitionPeriod(configuration.AcquisitionPeriod);
}

void CInstrument::onNewInstrumentStatus(VQL::CInstrumentCatalog::sInstrumentStatus status)
{
    // Sent before the mapping, so a directly connected slot that reads this object's status still
    // sees the previous one.
    emit newInstrumentStatus(status);

    // A state missing from the switch keeps these defaults: it counts as waiting for the probe
    // array, with an empty text.
    StatusType mapped = kWaitingForPA;
    QString text;
    switch (status.State)
    {
    case VQL::CInstrumentCatalog::kWaitingForPA:
        mapped = kWaitingForPA;
        text = QStringLiteral("Waiting for PA");
        break;
    case VQL::CInstrumentCatalog::kReady:
        mapped = kReady;
        text = QStringLiteral("Ready");
        break;
    case VQL::CInstrumentCatalog::kSearching:
        mapped = kSearching;
        text = QStringLiteral("Searching");
        break;
    case VQL::CInstrumentCatalog::kMeasuring:
        mapped = kMeasuring;
        text = QStringLiteral("Measuring");
        break;
    default:
        break;
    }
    if (mapped != m_Status)
    {
        qCInfo(l_Category()).noquote() << QStringLiteral("New instrument status: %1").arg(text);
        setStatus(mapped);
    }
    // Outside the test above because the text can change while the status does not: an unlisted
    // state and kWaitingForPA share one status but have different texts.
    setStatusString(text);
}

void CInstrument::l_ClearProbeProperties()
{
    // QML may still hold these through ProbeProperties; they go at the next event-loop turn
    // (or with the instrument, their parent, if that comes first).
    for (CProbeProperties* probe : qAsConst(m_ProbeProperties))
        probe->deleteLater();
    // Emptied at once, although the objects live a little longer, so the list does not hand out
    // probes already due for deletion.
    m_ProbeProperties.clear();
}

void CInstrument::onNewPAInfo(VQL::CInstrumentCatalog::sProbeArrayInformation info)
{
    // Depends on the exact texts "Unknown" and "-" that onNewInstrumentInfo() stores; changing
    // either there without changing it here would break this test. A main unit of an unlisted type
    // also has the model "-" and so counts as absent.
    const bool mainUnitAbsent = m_InstrumentProperties->MUInterfaceType() == QLatin1String("Unknown")
                                || m_InstrumentProperties->MUModel() == QLatin1String("-");
    // Without a main unit the received data is ignored, and the stored probe array description
    // returns to its default.
    if (mainUnitAbsent)
    {
        m_InstrumentProperties->resetProbeArray();
        l_ClearProbeProperties();
        m_ProbeArrayInformation = sProbeArrayInformation();
    }
    else
    {
        m_InstrumentProperties->setFreqMin(info.FreqMin);
        m_InstrumentProperties->setFreqMax(info.FreqMax);
        m_InstrumentProperties->setFreqCentral(info.FreqCentral);
        m_InstrumentProperties->setGyroRatio(info.GyroRatio);
        m_InstrumentProperties->setProbesCount(static_cast<int>(info.ProbeList.size()));
        m_InstrumentProperties->setPAType(info.Type);
        m_InstrumentProperties->setPAModel(probeArrayModel(info.Type));
        m_InstrumentProperties->setPASerialNum(QString::fromStdString(info.SerialNumber));
        // "2024-03-15" becomes local midnight of that day. A text in another form gives a null
        // QDateTime, not the invalidDate() used for the calibration date.
        m_InstrumentProperties->setPANormDate(
            QDateTime::fromString(QString::fromStdString(info.NormalizationDate), QStringLiteral("yyyy-MM-dd")));
        m_InstrumentProperties->setPADescription(QString::fromStdString(info.Description));
        l_ClearProbeProperties();
        // Probes keep the order in which the instrument listed them; unlike measurement results,
        // they are not sorted by number.
        for (const VQL::CInstrumentCatalog::sProbeInformation& entry : info.ProbeList)
        {
            auto* probe = new CProbeProperties(this);
            // Keeps QML's garbage collector away from objects that this class deletes itself.
            QQmlEngine::setObjectOwnership(probe, QQmlEngine::CppOwnership);
            probe->setFreqMax(entry.FreqMax);
            probe->setFreqMin(entry.FreqMin);
            probe->setProbeNumber(entry.ProbeNumber);
            m_ProbeProperties.append(probe);
        }
        // Must come after the loop, which still reads info.ProbeList; from here on only the member
        // holds the data.
        m_ProbeArrayInformation = std::move(info);
    }

    // Emitted in both branches, so listeners also learn that the probe array data was cleared.
    emit newInstrumentInformation(m_InstrumentInformation, m_ProbeArrayInformation);
    emit newPAinformation(m_ProbeArrayInformation);

    if (m_ProbeArrayInformation.Type == VQL::CInstrumentCatalog::kNoProbeArray)
        qCWarning(l_Category()).noquote() << "No Probe Array information available. Probe Array disconnected.";
    else
        qCInfo(l_Category()).noquote() << QStringLiteral("Probe Array information received: %1- SN%2")
                                              .arg(m_InstrumentProperties->PAModel(),
                                                   m_InstrumentProperties->PASerialNum());
}

void CInstrument::onNewMeasResults(VQL::CInstrumentCatalog::sMeasurementResults results)
{
    // The error emitted here bypasses onNewError(), so there is no beep and no log entry.
    // newMeasurement still goes out with the empty results, but newMeasResults does not.
    if (results.Measurements.empty())
    {
        // Nothing to build: a measurement without probe results would break the datasets'
        // rule that all their measurements carry the same probes.
        emit newError(sError{1, "No measurement result available.", ""});
        emit newMeasurement(static_cast<float>(m_Angle), results);
        return;
    }

    // Created without a parent: it belongs to this method until a dataset takes it during the
    // signals below.
    auto* measurement = new CMeasurement();
    QQmlEngine::setObjectOwnership(measurement, QQmlEngine::CppOwnership);
    measurement->setTimestamp(results.Timestamp);
    // The angle held when the results arrive, which is NaN if none was ever set.
    measurement->setAngle(m_Angle);
    qDebug() << "New measurement date time : " << measurement->DateTime()->toString();

    std::vector<sProbeResultValues> probeResults;
    probeResults.reserve(results.Measurements.size());
    for (const VQL::CInstrumentCatalog::sProbeMeasurement& entry : results.Measurements)
    {
        sProbeResultValues result;
        result.ProbeNumber = entry.ProbeNumber;
        result.NbValidAcquisitions = static_cast<int>(entry.NbValid);
        result.Frequency = entry.Frequency;
        result.StdDev = static_cast<double>(entry.StdDev);
        probeResults.push_back(result);
    }
    // Puts the probes in ascending order, so results arriving as 3, 1, 2 are stored as 1, 2, 3;
    // entries with the same number keep their arrival order. Only the copy is sorted: the results
    // sent with newMeasurement stay in the instrument's order.
    std::stable_sort(probeResults.begin(), probeResults.end(),
                     [](const sProbeResultValues& a, const sProbeResultValues& b) { return a.ProbeNumber < b.ProbeNumber; });
    measurement->setProbeResultValues(std::move(probeResults));

    // Becomes null if a slot deletes the measurement during the emissions, so the check afterwards
    // never touches a dangling pointer.
    const QPointer<CMeasurement> guard(measurement);
    emit newMeasResults(measurement);
    emit newMeasurement(static_cast<float>(m_Angle), results);

    // Kept only by a dataset that took it during the emission.
    if (!guard.isNull())
        CDataset::destroyMeasurement(guard.data());
}

void CInstrument::onNewSearchResult(VQL::CInstrumentCatalog::sSearchResult result)
{
    // NaN marks a search that found nothing. The error goes out first and the result still
    // follows, so listeners to newSearchResult must cope with a NaN frequency.
    if (std::isnan(result.Frequency))
        emit newError(sError{1, "No search result available.", ""});
    emit newSearchResult(result);
}

void CInstrument::onNewError(VQL::CInstrumentCatalog::sError error)
{
    emit newError(error);
    // Under a plain QCoreApplication, as in a console program, the cast gives null and the beep is
    // skipped.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        QApplication::beep();
    const QString message = QString::fromStdString(error.Message);
    // The sign of the code sets the severity: 5 is logged as a warning, -5 as critical, and 0 as
    // plain information without the code.
    if (error.Code > 0)
        qCWarning(l_Category()).noquote() << QStringLiteral("Instrument Warning (%1): %2").arg(QString::number(error.Code), message);
    else if (error.Code < 0)
        qCCritical(l_Category()).noquote() << QStringLiteral("Instrument Error (%1): %2").arg(QString::number(error.Code), message);
    else
        qCInfo(l_Category()) << message;
}

void CInstrument::onNewRemoteBoxTrigger(VQL::CInstrumentCatalog::eRemoteBoxTrigger)
{
    // The trigger's value is dropped; listeners learn only that one arrived.
    emit remoteTriggered();
}

void CInstrument::onNewNormalization(VQL::CInstrumentCatalog::sNormalization normalization)
{
    emit newNormalization(normalization);
}
