/*
 * Keeps the machine-wide settings in plain members and mirrors them to an INI file. loadSettings
 * pushes each stored value through its setter, so listeners hear of real changes, and ends by
 * calling saveSettings, which writes the members back. A setter alone changes only memory; the
 * file follows at the next saveSettings. A new setting therefore needs a member, a getter, a
 * guarded setter and one line each in loadSettings and saveSettings, with the same group and key
 * in both.
 */
#include "CSystemPreferences.h"

#include <limits>

// The names only select the file; the members keep their initialisers from the class until
// loadSettings runs. The logging category keeps the pointer to its name, so that name has to
// outlive the object, as a string literal does.
CSystemPreferences::CSystemPreferences(const QString& organization, const QString& application, QObject* parent)
    : QObject(parent),
      m_Settings(QSettings::IniFormat, QSettings::SystemScope, organization, application),
      m_Category("KVBGUI.Model.Preferences.CSystemPreferences")
{
    // Registers the four enumerations at run time, which Qt needs to carry them as arguments of
    // the Serial...Changed signals over queued connections.
    qRegisterMetaType<VQL::CInstrumentCatalog::eSerialParity>();
    qRegisterMetaType<VQL::CInstrumentCatalog::eSerialStopBits>();
    qRegisterMetaType<VQL::CInstrumentCatalog::eSerialDataBits>();
    qRegisterMetaType<VQL::CInstrumentCatalog::eSerialHandshake>();
    qCDebug(m_Category) << "CSystemPreferences()";
}

// Does not call saveSettings: a value set since the last save is gone with the object.
CSystemPreferences::~CSystemPreferences()
{
    qCDebug(m_Category) << "~CSystemPreferences()";
}

// The fallback of each read is the current member, so a key absent from the file leaves its value
// alone and sends no signal. On a second call that means the value held now, not the built-in one.
// Signals go out one by one during the read, so a slot reacting to an early key still sees the old
// values of later ones.
void CSystemPreferences::loadSettings()
{
    // The group prefixes the keys up to endGroup, so this one is stored as
    // ExternalLibrary/ExternalLibrary. Each beginGroup needs its endGroup, or the following groups
    // would nest inside it.
    m_Settings.beginGroup(QStringLiteral("ExternalLibrary"));
    setExternalLibrary(m_Settings.value(QStringLiteral("ExternalLibrary"), ExternalLibrary()).toString());
    setExternalLibraryTimeoutSeconds(m_Settings.value(QStringLiteral("ExternalLibraryTimeoutSeconds"), ExternalLibraryTimeoutSeconds()).toDouble());
    m_Settings.endGroup();
    m_Settings.beginGroup(QStringLiteral("Parameters"));
    // The fallback covers only a missing key. Text that is no integer converts to 0: with "abc" in
    // the file the count becomes 0, not the 60 held before, and the closing save writes that 0
    // back.
    setDefaultAveragingKVB5130(m_Settings.value(QStringLiteral("DefaultAveragingKVB5130"), DefaultAveragingKVB5130()).toInt());
    setDefaultAveragingRQ7310(m_Settings.value(QStringLiteral("DefaultAveragingRQ7310"), DefaultAveragingRQ7310()).toInt());
    m_Settings.endGroup();
    m_Settings.beginGroup(QStringLiteral("Storage"));
    // QVariant turns text into false when it is empty, "0" or "false", and into true otherwise, so
    // "no" in the file reads as true.
    setDefaultLegacyExportFormatEnabled(m_Settings.value(QStringLiteral("DefaultLegacyExportFormatEnabled"), DefaultLegacyExportFormatEnabled()).toBool());
    setDefaultRecoveryEnabled(m_Settings.value(QStringLiteral("DefaultRecoveryEnabled"), DefaultRecoveryEnabled()).toBool());
    setDefaultRecoveryMaxUnsavedMeasurements(m_Settings.value(QStringLiteral("DefaultRecoveryMaxUnsavedMeasurements"), DefaultRecoveryMaxUnsavedMeasurements()).toInt());
    setTXMExtension(m_Settings.value(QStringLiteral("TXMExtension"), TXMExtension()).toString());
    setXmlExtension(m_Settings.value(QStringLiteral("XmlExtension"), XmlExtension()).toString());
    m_Settings.endGroup();
    m_Settings.beginGroup(QStringLiteral("Units"));
    setMHzDecimalPlaces(m_Settings.value(QStringLiteral("MHzDecimalPlaces"), MHzDecimalPlaces()).toInt());
    setTeslaDecimalPlaces(m_Settings.value(QStringLiteral("TeslaDecimalPlaces"), TeslaDecimalPlaces()).toInt());
    setPpmDecimalPlaces(m_Settings.value(QStringLiteral("PpmDecimalPlaces"), PpmDecimalPlaces()).toInt());
    setHourDecimalPlaces(m_Settings.value(QStringLiteral("HourDecimalPlaces"), HourDecimalPlaces()).toInt());
    setMinuteDecimalPlaces(m_Settings.value(QStringLiteral("MinuteDecimalPlaces"), MinuteDecimalPlaces()).toInt());
    setDHzDecimalPlaces(m_Settings.value(QStringLiteral("DHzDecimalPlaces"), DHzDecimalPlaces()).toInt());
    setHzDecimalPlaces(m_Settings.value(QStringLiteral("HzDecimalPlaces"), HzDecimalPlaces()).toInt());
    setDegreesDecimalPlaces(m_Settings.value(QStringLiteral("DegreesDecimalPlaces"), DegreesDecimalPlaces()).toInt());
    m_Settings.endGroup();
    m_Settings.beginGroup(QStringLiteral("SerialCommunication"));
    // The file holds the enumerator's number, so both the fallback and the result are cast. The
    // cast does not check that the number names an enumerator.
    setSerialParity(static_cast<VQL::CInstrumentCatalog::eSerialParity>(m_Settings.value(QStringLiteral("SerialParity"), static_cast<int>(SerialParity())).toInt()));
    setSerialStopBits(static_cast<VQL::CInstrumentCatalog::eSerialStopBits>(m_Settings.value(QStringLiteral("SerialStopBits"), static_cast<int>(SerialStopBits())).toInt()));
    setSerialDataBits(static_cast<VQL::CInstrumentCatalog::eSerialDataBits>(m_Settings.value(QStringLiteral("SerialDataBits"), static_cast<int>(SerialDataBits())).toInt()));
    setSerialHandshake(static_cast<VQL::CInstrumentCatalog::eSerialHandshake>(m_Settings.value(QStringLiteral("SerialHandshake"), static_cast<int>(SerialHandshake())).toInt()));
    m_Settings.endGroup();
    // Read after the last endGroup, hence a top-level key, which QSettings places in the General
    // section of an INI file.
    setHelpUrlBase(m_Settings.value(QStringLiteral("HelpUrlBase"), HelpUrlBase()).toString());
    // Adds the keys the file lacked, with the values now in force. It has to run with no group
    // open, because saveSettings opens its own and would otherwise write below the wrong prefix.
    saveSettings();
}

// Groups and key names must match those in loadSettings exactly; a key spelled differently here
// would never be read back, and the setting would fall back to its current value at each load.
void CSystemPreferences::saveSettings()
{
    m_Settings.beginGroup(QStringLiteral("ExternalLibrary"));
    m_Settings.setValue(QStringLiteral("ExternalLibrary"), ExternalLibrary());
    m_Settings.setValue(QStringLiteral("ExternalLibraryTimeoutSeconds"), ExternalLibraryTimeoutSeconds());
    m_Settings.endGroup();
    m_Settings.beginGroup(QStringLiteral("Parameters"));
    m_Settings.setValue(QStringLiteral("DefaultAveragingKVB5130"), DefaultAveragingKVB5130());
    m_Settings.setValue(QStringLiteral("DefaultAveragingRQ7310"), DefaultAveragingRQ7310());
    m_Settings.endGroup();
    m_Settings.beginGroup(QStringLiteral("Storage"));
    m_Settings.setValue(QStringLiteral("DefaultLegacyExportFormatEnabled"), DefaultLegacyExportFormatEnabled());
    m_Settings.setValue(QStringLiteral("DefaultRecoveryEnabled"), DefaultRecoveryEnabled());
    m_Settings.setValue(QStringLiteral("DefaultRecoveryMaxUnsavedMeasurements"), DefaultRecoveryMaxUnsavedMeasurements());
    m_Settings.setValue(QStringLiteral("TXMExtension"), TXMExtension());
    m_Settings.setValue(QStringLiteral("XmlExtension"), XmlExtension());
    m_Settings.endGroup();
    m_Settings.beginGroup(QStringLiteral("Units"));
    m_Settings.setValue(QStringLiteral("MHzDecimalPlaces"), MHzDecimalPlaces());
    m_Settings.setValue(QStringLiteral("TeslaDecimalPlaces"), TeslaDecimalPlaces());
    m_Settings.setValue(QStringLiteral("PpmDecimalPlaces"), PpmDecimalPlaces());
    m_Settings.setValue(QStringLiteral("HourDecimalPlaces"), HourDecimalPlaces());
    m_Settings.setValue(QStringLiteral("MinuteDecimalPlaces"), MinuteDecimalPlaces());
    m_Settings.setValue(QStringLiteral("DHzDecimalPlaces"), DHzDecimalPlaces());
    m_Settings.setValue(QStringLiteral("HzDecimalPlaces"), HzDecimalPlaces());
    m_Settings.setValue(QStringLiteral("DegreesDecimalPlaces"), DegreesDecimalPlaces());
    m_Settings.endGroup();
    m_Settings.beginGroup(QStringLiteral("SerialCommunication"));
    // Stored as a plain int, which stays readable in the file; a QVariant holding the enumeration
    // itself would need stream operators to be saved.
    m_Settings.setValue(QStringLiteral("SerialParity"), static_cast<int>(SerialParity()));
    m_Settings.setValue(QStringLiteral("SerialStopBits"), static_cast<int>(SerialStopBits()));
    m_Settings.setValue(QStringLiteral("SerialDataBits"), static_cast<int>(SerialDataBits()));
    m_Settings.setValue(QStringLiteral("SerialHandshake"), static_cast<int>(SerialHandshake()));
    m_Settings.endGroup();
    m_Settings.setValue(QStringLiteral("HelpUrlBase"), HelpUrlBase());
    // Writes pending changes out now instead of at some later event-loop turn. It also takes in
    // changes other processes made to the file, but those reach the members only through
    // loadSettings.
    m_Settings.sync();
}

QString CSystemPreferences::fileName() const
{
    return m_Settings.fileName();
}

QString CSystemPreferences::ExternalLibrary() const
{
    return m_ExternalLibrary;
}

// A null and an empty QString compare equal, so exchanging one for the other counts as no change.
void CSystemPreferences::setExternalLibrary(const QString& value)
{
    if (m_ExternalLibrary == value)
        return;
    // Stored before the signal, so a slot that reads the property back gets the new value. The
    // other setters keep the same order.
    m_ExternalLibrary = value;
    emit ExternalLibraryChanged(value);
}

double CSystemPreferences::ExternalLibraryTimeoutSeconds() const
{
    return m_ExternalLibraryTimeoutSeconds;
}

void CSystemPreferences::setExternalLibraryTimeoutSeconds(double value)
{
    // Exact comparison, with no tolerance: "5" in the file equals the built-in 5.0 and stays
    // silent, while 5.001 is stored and signalled.
    if (m_ExternalLibraryTimeoutSeconds == value)
        return;
    m_ExternalLibraryTimeoutSeconds = value;
    emit ExternalLibraryTimeoutSecondsChanged(value);
}

int CSystemPreferences::DefaultAveragingKVB5130() const
{
    return m_DefaultAveragingKVB5130;
}

// CPreferences::loadAtStartup passes this object on as the source of factory values right after
// loadSettings, so a count from the file is already in place by then.
void CSystemPreferences::setDefaultAveragingKVB5130(int value)
{
    if (m_DefaultAveragingKVB5130 == value)
        return;
    m_DefaultAveragingKVB5130 = value;
    emit DefaultAveragingKVB5130Changed(value);
}

int CSystemPreferences::DefaultAveragingRQ7310() const
{
    return m_DefaultAveragingRQ7310;
}

void CSystemPreferences::setDefaultAveragingRQ7310(int value)
{
    if (m_DefaultAveragingRQ7310 == value)
        return;
    m_DefaultAveragingRQ7310 = value;
    emit DefaultAveragingRQ7310Changed(value);
}

bool CSystemPreferences::DefaultLegacyExportFormatEnabled() const
{
    return m_DefaultLegacyExportFormatEnabled;
}

void CSystemPreferences::setDefaultLegacyExportFormatEnabled(bool value)
{
    if (m_DefaultLegacyExportFormatEnabled == value)
        return;
    m_DefaultLegacyExportFormatEnabled = value;
    emit DefaultLegacyExportFormatEnabledChanged(value);
}

bool CSystemPreferences::DefaultRecoveryEnabled() const
{
    return m_DefaultRecoveryEnabled;
}

void CSystemPreferences::setDefaultRecoveryEnabled(bool value)
{
    if (m_DefaultRecoveryEnabled == value)
        return;
    m_DefaultRecoveryEnabled = value;
    emit DefaultRecoveryEnabledChanged(value);
}

int CSystemPreferences::DefaultRecoveryMaxUnsavedMeasurements() const
{
    return m_DefaultRecoveryMaxUnsavedMeasurements;
}

void CSystemPreferences::setDefaultRecoveryMaxUnsavedMeasurements(int value)
{
    if (m_DefaultRecoveryMaxUnsavedMeasurements == value)
        return;
    m_DefaultRecoveryMaxUnsavedMeasurements = value;
    emit DefaultRecoveryMaxUnsavedMeasurementsChanged(value);
}

QString CSystemPreferences::TXMExtension() const
{
    return m_TXMExtension;
}

// The comparison is case-sensitive, so "TXM" replaces "txm". The built-in extension has no leading
// dot, and none is added or removed here.
void CSystemPreferences::setTXMExtension(const QString& value)
{
    if (m_TXMExtension == value)
        return;
    m_TXMExtension = value;
    emit TXMExtensionChanged(value);
}

QString CSystemPreferences::XmlExtension() const
{
    return m_XmlExtension;
}

void CSystemPreferences::setXmlExtension(const QString& value)
{
    if (m_XmlExtension == value)
        return;
    m_XmlExtension = value;
    emit XmlExtensionChanged(value);
}

int CSystemPreferences::MHzDecimalPlaces() const
{
    return m_MHzDecimalPlaces;
}

// Stores the int as given, without a range check. From the built-in 7, writing 7 does nothing and
// writing 6 sends one signal.
void CSystemPreferences::setMHzDecimalPlaces(int value)
{
    if (m_MHzDecimalPlaces == value)
        return;
    m_MHzDecimalPlaces = value;
    emit MHzDecimalPlacesChanged(value);
}

int CSystemPreferences::TeslaDecimalPlaces() const
{
    return m_TeslaDecimalPlaces;
}

void CSystemPreferences::setTeslaDecimalPlaces(int value)
{
    if (m_TeslaDecimalPlaces == value)
        return;
    m_TeslaDecimalPlaces = value;
    emit TeslaDecimalPlacesChanged(value);
}

int CSystemPreferences::PpmDecimalPlaces() const
{
    return m_PpmDecimalPlaces;
}

void CSystemPreferences::setPpmDecimalPlaces(int value)
{
    if (m_PpmDecimalPlaces == value)
        return;
    m_PpmDecimalPlaces = value;
    emit PpmDecimalPlacesChanged(value);
}

int CSystemPreferences::HourDecimalPlaces() const
{
    return m_HourDecimalPlaces;
}

void CSystemPreferences::setHourDecimalPlaces(int value)
{
    if (m_HourDecimalPlaces == value)
        return;
    m_HourDecimalPlaces = value;
    emit HourDecimalPlacesChanged(value);
}

int CSystemPreferences::MinuteDecimalPlaces() const
{
    return m_MinuteDecimalPlaces;
}

void CSystemPreferences::setMinuteDecimalPlaces(int value)
{
    if (m_MinuteDecimalPlaces == value)
        return;
    m_MinuteDecimalPlaces = value;
    emit MinuteDecimalPlacesChanged(value);
}

int CSystemPreferences::DHzDecimalPlaces() const
{
    return m_DHzDecimalPlaces;
}

// 0 is an ordinary value here, and the built-in one; it does not mean unset.
void CSystemPreferences::setDHzDecimalPlaces(int value)
{
    if (m_DHzDecimalPlaces == value)
        return;
    m_DHzDecimalPlaces = value;
    emit DHzDecimalPlacesChanged(value);
}

int CSystemPreferences::HzDecimalPlaces() const
{
    return m_HzDecimalPlaces;
}

void CSystemPreferences::setHzDecimalPlaces(int value)
{
    if (m_HzDecimalPlaces == value)
        return;
    m_HzDecimalPlaces = value;
    emit HzDecimalPlacesChanged(value);
}

int CSystemPreferences::DegreesDecimalPlaces() const
{
    return m_DegreesDecimalPlaces;
}

void CSystemPreferences::setDegreesDecimalPlaces(int value)
{
    if (m_DegreesDecimalPlaces == value)
        return;
    m_DegreesDecimalPlaces = value;
    emit DegreesDecimalPlacesChanged(value);
}

VQL::CInstrumentCatalog::eSerialParity CSystemPreferences::SerialParity() const
{
    return m_SerialParity;
}

// The QML property has no WRITE, so changes come from C++ only, loadSettings included. The signal
// carries the enumeration, while a QML binding it wakes rereads the number through
// SerialParityValue. The other three serial setters work alike.
void CSystemPreferences::setSerialParity(VQL::CInstrumentCatalog::eSerialParity value)
{
    if (m_SerialParity == value)
        return;
    m_SerialParity = value;
    emit SerialParityChanged(value);
}

VQL::CInstrumentCatalog::eSerialStopBits CSystemPreferences::SerialStopBits() const
{
    return m_SerialStopBits;
}

void CSystemPreferences::setSerialStopBits(VQL::CInstrumentCatalog::eSerialStopBits value)
{
    if (m_SerialStopBits == value)
        return;
    m_SerialStopBits = value;
    emit SerialStopBitsChanged(value);
}

VQL::CInstrumentCatalog::eSerialDataBits CSystemPreferences::SerialDataBits() const
{
    return m_SerialDataBits;
}

void CSystemPreferences::setSerialDataBits(VQL::CInstrumentCatalog::eSerialDataBits value)
{
    if (m_SerialDataBits == value)
        return;
    m_SerialDataBits = value;
    emit SerialDataBitsChanged(value);
}

VQL::CInstrumentCatalog::eSerialHandshake CSystemPreferences::SerialHandshake() const
{
    return m_SerialHandshake;
}

void CSystemPreferences::setSerialHandshake(VQL::CInstrumentCatalog::eSerialHandshake value)
{
    if (m_SerialHandshake == value)
        return;
    m_SerialHandshake = value;
    emit SerialHandshakeChanged(value);
}

QString CSystemPreferences::HelpUrlBase() const
{
    return m_HelpUrlBase;
}

// Kept verbatim: the built-in "help/" ends in a slash, and none is appended to a value that lacks
// it.
void CSystemPreferences::setHelpUrlBase(const QString& value)
{
    if (m_HelpUrlBase == value)
        return;
    m_HelpUrlBase = value;
    emit HelpUrlBaseChanged(value);
}
